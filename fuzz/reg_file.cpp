// The .reg text reader of the emulated registry (files given to import). A UTF-8 file
// and the same text as UTF-16LE read alike, and every value read is written by the .reg
// writer into a file that reads back as that value.
#include <string>

#include "core/text.h"
#include "fuzz_input.h"
#include "platform/linux/registry_tree.h"

using namespace corvantix;
using namespace corvantix::platform::linux_standin;

namespace {

bool same(const RegFileChange& a, const RegFileChange& b) {
  return a.kind == b.kind && a.hive == b.hive && a.path == b.path && a.value == b.value;
}

std::string utf16le_file(std::string_view utf8) {
  std::string out = "\xFF\xFE";
  for (char16_t c : utf8_to_utf16(utf8)) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

void check_written_value(const RegFileChange& change) {
  RegistryNode node;
  node.name = change.path.empty() ? std::string() : change.path.back();
  node.values.push_back(change.value);
  const std::string file = write_reg_file(change.hive, change.path, node);
  auto read = parse_reg_file(file);
  if (!read) fuzzing::fail("a written .reg file does not read", file, read.error());
  if (read->size() != 2 || (*read)[1].kind != RegFileChange::Kind::set_value ||
      !same((*read)[1], change)) {
    fuzzing::fail("a value changes on its way through a .reg file", change.value.data, file);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::as_text(data, size);
  auto changes = parse_reg_file(text);
  if (is_valid_utf8(text) && !text.starts_with("\xEF\xBB\xBF")) {
    auto wide = parse_reg_file(utf16le_file(text));
    if (changes.ok() != wide.ok()) fuzzing::fail("UTF-8 and UTF-16LE read differently", text);
    if (changes && (changes->size() != wide->size())) fuzzing::fail("change counts differ", text);
    for (std::size_t i = 0; changes && i < changes->size(); ++i) {
      if (!same((*changes)[i], (*wide)[i])) fuzzing::fail("a change differs by encoding", text);
    }
  }
  if (!changes) return 0;
  for (const RegFileChange& change : *changes) {
    if (change.kind == RegFileChange::Kind::set_value) check_written_value(change);
  }
  return 0;
}
