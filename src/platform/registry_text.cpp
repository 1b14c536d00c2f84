/*
 * Turns the raw bytes of a registry string value into UTF-8, going through UTF-16 units so that
 * NULs are handled before the conversion.
 */
#include "platform/registry_text.h"

#include "core/text.h"

namespace corvantix::platform {

std::string decode_registry_text(std::string_view data, bool multi) {
  std::u16string units;
  units.reserve(data.size() / 2);
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                          (static_cast<unsigned char>(data[i + 1]) << 8)));
  }
  while (!units.empty() && units.back() == u'\0') units.pop_back();
  // Trailing NULs are already gone, so the units a, NUL, b, NUL, NUL give "a\nb" with no line feed
  // at the end.
  if (multi) {
    for (char16_t& unit : units) {
      if (unit == u'\0') unit = u'\n';
    }
  }
  return utf16_to_utf8(units);
}

std::optional<std::string> registry_value_text(const RegistryValue& value) {
  if (!is_registry_text_type(value.type)) return std::nullopt;
  return decode_registry_text(value.data, value.type == reg_type::multi_sz);
}

}  // namespace corvantix::platform
