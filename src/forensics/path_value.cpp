/*
 * Builds path values from text, raw bytes or UTF-16, and checks only on request whether the stored
 * bytes are valid UTF-8.
 */
#include "forensics/path_value.h"

#include "core/text.h"

namespace corvantix::forensics {

PathValue PathValue::from_text(std::string text) { return PathValue(std::move(text)); }

PathValue PathValue::from_native_bytes(std::string bytes) { return PathValue(std::move(bytes)); }

PathValue PathValue::from_utf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t cp = units[i];
    const bool lead = cp >= 0xD800 && cp <= 0xDBFF;
    if (lead && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // The pair D83D DE00 gives 10000 + F400 + 200 = 1F600 in hex; the second unit is then
      // skipped.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      // append_utf8 would substitute U+FFFD; the three-byte form keeps the unit.
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      // A lone D800 becomes the bytes ED A0 80, for which is_unicode() is false.
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      append_utf8(out, cp);
    }
  }
  return PathValue(std::move(out));
}

bool PathValue::is_unicode() const { return is_valid_utf8(bytes_); }

}  // namespace corvantix::forensics
