/*
 * Makes a damaged value readable without hiding where the damage is. Each public function walks
 * its input in its own encoding and hands whole code points to append_shown, so both escape
 * characters alike. What does not decode is written as its hexadecimal value, one byte or one unit
 * at a time. The output itself is valid UTF-8, since it is made of ASCII escapes and encoded code
 * points.
 */
#include "core/quoted_value.h"

#include <cstdio>
#include <optional>

#include "core/text.h"

namespace corvantix {

namespace {

void append_hex(std::string& out, const char* format, unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, format, value);
  out += buf;
}

void append_shown(std::string& out, char32_t c) {
  switch (c) {
    case U'"':
      out += "\\\"";
      return;
    case U'\\':
      out += "\\\\";
      return;
    case U'\t':
      out += "\\t";
      return;
    case U'\r':
      out += "\\r";
      return;
    case U'\n':
      out += "\\n";
      return;
    case U'\0':
      out += "\\0";
      return;
    default:
      break;
  }
  if (c < 0x20 || (c >= 0x7f && c < 0xa0)) {
    append_hex(out, "\\u{%x}", static_cast<unsigned>(c));
    return;
  }
  append_utf8(out, c);
}

// The code point of the valid UTF-8 sequence at the start of `bytes`, and its length.
std::optional<std::pair<char32_t, std::size_t>> decode_one(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // Needs at least one byte; quoted_bytes calls it only while some are left.
  const unsigned char lead = byte(0);
  if (lead < 0x80) return std::pair<char32_t, std::size_t>{lead, 1};
  std::size_t length = 0;
  char32_t c = 0;
  char32_t least = 0;
  // C0 and C1 could only start overlong forms, so the two-byte leads begin at C2.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, c = lead & 0x1f, least = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, c = lead & 0x0f, least = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, c = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (bytes.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return std::nullopt;
    c = (c << 6) | (byte(i) & 0x3f);
  }
  // `least` turns away overlong forms: E0 80 80 decodes to 0, below the 0x800 that three bytes
  // must reach.
  if (c < least || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return std::nullopt;
  return std::pair<char32_t, std::size_t>{c, length};
}

}  // namespace

std::string quoted_bytes(std::string_view bytes) {
  std::string out = "\"";
  while (!bytes.empty()) {
    if (auto one = decode_one(bytes)) {
      append_shown(out, one->first);
      bytes.remove_prefix(one->second);
    } else {
      // Only one byte is consumed, so decoding starts afresh at the next: a euro sign cut to E2 82
      // shows as \xE2\x82.
      append_hex(out, "\\x%02X", static_cast<unsigned char>(bytes.front()));
      bytes.remove_prefix(1);
    }
  }
  out += '"';
  return out;
}

std::string quoted_utf16(std::u16string_view units) {
  std::string out = "\"";
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xd800 && u <= 0xdbff && i + 1 < units.size() && units[i + 1] >= 0xdc00 &&
        units[i + 1] <= 0xdfff) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600; the extra step of `i` passes the
      // second unit.
      append_shown(out,
                   0x10000 + ((char32_t(u) - 0xd800) << 10) + (char32_t(units[i + 1]) - 0xdc00));
      ++i;
    } else if (u >= 0xd800 && u <= 0xdfff) {
      append_hex(out, "\\u{%x}", u);
    } else {
      append_shown(out, u);
    }
  }
  out += '"';
  return out;
}

}  // namespace corvantix
