/*
 * Decodes raw registry bytes into text or a number, with the value's type deciding how they are
 * read. A type or size that does not fit gives none and not an error.
 */
#include "apps/registry_values.h"

#include "core/text.h"

namespace corvantix::apps {

std::optional<std::string> registry_text(const platform::RegistryValue& value) {
  namespace t = platform::reg_type;
  if (value.type != t::sz && value.type != t::expand_sz && value.type != t::multi_sz) {
    return std::nullopt;
  }
  std::u16string wide;
  // Code units are stored low byte first; an odd last byte is ignored.
  for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
    wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(value.data[i]) |
                                         (static_cast<unsigned char>(value.data[i + 1]) << 8)));
  }
  while (!wide.empty() && wide.back() == u'\0') wide.pop_back();
  // Runs after the trailing NULs are gone, so the list's terminators do not become line feeds: a
  // NUL b NUL NUL gives two lines.
  if (value.type == t::multi_sz) {
    for (char16_t& c : wide) {
      if (c == u'\0') c = u'\n';
    }
  }
  return utf16_to_utf8(wide);
}

std::optional<std::uint32_t> registry_number(const platform::RegistryValue& value) {
  namespace t = platform::reg_type;
  if (value.data.size() != 4) return std::nullopt;
  std::uint32_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(value.data[i]);
  // The bytes 01 00 00 00 read as 1 here and as 16777216 in big-endian form.
  if (value.type == t::dword) return b[0] | (b[1] << 8) | (b[2] << 16) | (b[3] << 24);
  if (value.type == t::dword_big_endian) return b[3] | (b[2] << 8) | (b[1] << 16) | (b[0] << 24);
  return std::nullopt;
}

}  // namespace corvantix::apps
