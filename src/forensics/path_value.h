#pragma once
// A file-system path inside a forensic record, kept in the form the platform stores
// it even when that is not valid Unicode: bytes of a POSIX name as they are, UTF-16 of
// a Windows name with an unpaired surrogate kept (as WTF-8, the UTF-8 scheme applied
// to the surrogate too). A valid name is plain UTF-8, like every path text of the
// system; only such a name can be written into a page.
#include <string>
#include <string_view>

namespace corvantix::forensics {

class PathValue {
 public:
  PathValue() = default;

  // A Windows path text of the system (valid UTF-8 for anything the ports return).
  static PathValue from_text(std::string text);
  // A POSIX name's bytes, whatever they are.
  static PathValue from_native_bytes(std::string bytes);
  // A Windows name's UTF-16 units; unpaired surrogates are kept.
  static PathValue from_utf16(std::u16string_view units);

  // UTF-8 when `is_unicode()`, else the kept form described above.
  const std::string& bytes() const { return bytes_; }
  bool is_unicode() const;

  friend bool operator==(const PathValue&, const PathValue&) = default;

 private:
  explicit PathValue(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string bytes_;
};

}  // namespace corvantix::forensics
