/*
 * Builds the whole PNG in memory, in layers. The pixel rows each get a filter byte, the result is
 * cut into stored deflate blocks inside a zlib stream, and that stream becomes the one data chunk
 * between header and end chunk. Two checksums apply at different layers: Adler-32 covers the rows
 * before they are cut into blocks, CRC-32 covers each finished chunk.
 */
#include "core/png_encode.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

namespace corvantix {

namespace {

// A stored block gives its length in 16 bits, so it can hold no more than this.
constexpr std::size_t kStoredBlockMax = 65'535;

// Entry n is the effect of running byte n through eight single-bit steps, lowest bit first, which
// lets crc32 advance a whole byte per lookup.
std::array<std::uint32_t, 256> make_crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

void put_u32_be(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

// The length counts the data alone while the checksum covers type and data, hence the joined copy.
void put_chunk(std::string& out, std::string_view type, std::string_view data) {
  put_u32_be(out, static_cast<std::uint32_t>(data.size()));
  std::string typed(type);
  typed += data;
  out += typed;
  put_u32_be(out, crc32(typed));
}

}  // namespace

std::uint32_t crc32(std::string_view bytes) {
  static const std::array<std::uint32_t, 256> table = make_crc_table();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(std::string_view bytes) {
  constexpr std::uint32_t kMod = 65'521;
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (unsigned char byte : bytes) {
    // Reducing at every byte keeps both sums below 65,521, so each fits its 16-bit half. The
    // single byte 97 gives a = 98 and b = 98, so 0x00620062.
    a = (a + byte) % kMod;
    b = (b + a) % kMod;
  }
  return (b << 16) | a;
}

std::optional<std::string> encode_png_rgba(std::uint32_t width, std::uint32_t height,
                                           std::string_view rgba) {
  if (width == 0 || height == 0) return std::nullopt;
  const std::uint64_t row = std::uint64_t{width} * 4;
  // The image data must fit one chunk, whose length is a 32-bit number.
  if ((row + 1) * height > std::numeric_limits<std::int32_t>::max() / 2) return std::nullopt;
  if (rgba.size() != row * height) return std::nullopt;

  std::string raw;  // each row behind its filter byte 0 (none)
  // One byte more per row: a 2 x 2 image takes (8 + 1) * 2 = 18 bytes.
  raw.reserve(static_cast<std::size_t>((row + 1) * height));
  for (std::uint32_t y = 0; y < height; ++y) {
    raw += '\0';
    raw += rgba.substr(static_cast<std::size_t>(y * row), static_cast<std::size_t>(row));
  }

  std::string zlib = {'\x78', '\x01'};  // deflate, 32 KiB window, no dictionary
  std::size_t at = 0;
  do {
    const std::size_t len = std::min(kStoredBlockMax, raw.size() - at);
    const bool last = at + len == raw.size();
    zlib += static_cast<char>(last ? 1 : 0);  // BFINAL, BTYPE 00 (stored)
    // The length and then its complement, both low byte first: 18 is written as 12 00 ED FF.
    zlib += static_cast<char>(len & 0xFF);
    zlib += static_cast<char>(len >> 8);
    zlib += static_cast<char>(~len & 0xFF);
    zlib += static_cast<char>((~len >> 8) & 0xFF);
    zlib.append(raw, at, len);
    at += len;
  } while (at < raw.size());
  put_u32_be(zlib, adler32(raw));

  std::string header;
  put_u32_be(header, width);
  put_u32_be(header, height);
  // Built from a list of characters, because a plain literal would end at its first zero byte.
  header += std::string{'\x08', '\x06', '\0', '\0',
                        '\0'};  // 8-bit RGBA, deflate, filter method 0, no interlace

  std::string png = "\x89PNG\r\n\x1a\n";
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", zlib);
  put_chunk(png, "IEND", "");
  return png;
}

}  // namespace corvantix
