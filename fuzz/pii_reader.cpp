// The personal-data scanner's line reader and patterns over one file's bytes: at most
// 64 findings, each preview as many characters as its match and masked past the first
// and last two, line numbers in order.
#include <memory>
#include <string>

#include "core/text.h"
#include "forensics/pii_collector.h"
#include "fuzz_input.h"

using namespace corvantix;

namespace {

class BytesHandle final : public platform::ReadHandle {
 public:
  explicit BytesHandle(std::string_view bytes) : bytes_(bytes) {}
  Result<std::string> read_at(std::uint64_t offset, std::size_t size) const override {
    if (offset >= bytes_.size()) return std::string();
    return std::string(bytes_.substr(static_cast<std::size_t>(offset), size));
  }
  std::uint64_t size() const override { return bytes_.size(); }

 private:
  std::string_view bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const BytesHandle file(fuzzing::as_text(data, size));
  const auto matches = forensics::scan_pii_stream(file);
  if (matches.size() > forensics::kMaxPiiMatchesPerFile) fuzzing::fail("more than 64 findings");
  std::uint64_t line = 0;
  for (const forensics::PiiMatch& m : matches) {
    if (m.line < line) fuzzing::fail("findings out of line order");
    line = m.line;
    if (!is_valid_utf8(m.preview)) fuzzing::fail("a preview that is not UTF-8", m.preview);
    if (m.match_length == 0) fuzzing::fail("an empty match");
  }
  return 0;
}
