/*
 * Turns the bytes of an .ico file into top-down BGRA pixels. decode_ico picks one directory entry,
 * checks that its payload lies inside the file, and passes it to the PNG or the DIB decoder by its
 * leading bytes. Both decoders check the dimensions before sizing their buffers from them.
 * Malformed or unsupported input ends in nullopt, and no smaller image is tried in place of the
 * chosen one.
 */
#include "platform/linux/ico_decoder.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace corvantix::platform::linux_standin {

namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// The readers below do no bounds checks; callers make sure beforehand that the bytes exist.
std::uint32_t u16le(std::string_view b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 8;
}
std::uint32_t u32le(std::string_view b, std::size_t at) {
  return u16le(b, at) | u16le(b, at + 2) << 16;
}
std::uint32_t u32be(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 2])) << 8 |
         static_cast<std::uint8_t>(b[at + 3]);
}

// Applied before any pixel buffer is allocated, so a forged or damaged header cannot ask for a
// huge one.
bool fits(std::uint32_t width, std::uint32_t height) {
  return width >= 1 && height >= 1 && width <= kMaxIconSide && height <= kMaxIconSide;
}

// The stored height counts the colour rows plus the mask rows, so a 32-pixel icon says 64. The
// mask is not read; transparency comes from the fourth byte of each pixel.
std::optional<IconBitmap> decode_dib(std::string_view dib) {
  if (dib.size() < 40) return std::nullopt;
  const std::uint32_t header = u32le(dib, 0);
  const auto width = static_cast<std::int32_t>(u32le(dib, 4));
  const auto both = static_cast<std::int32_t>(u32le(dib, 8));  // colour and mask rows
  const std::uint32_t bits = u16le(dib, 14);
  const std::uint32_t compression = u32le(dib, 16);
  if (header < 40 || header > dib.size() || bits != 32 || compression != 0) return std::nullopt;
  // INT32_MIN has no positive counterpart, so std::abs below would overflow on it.
  if (width <= 0 || both == 0 || both == INT32_MIN) return std::nullopt;
  const bool bottom_up = both > 0;
  const std::uint32_t height = static_cast<std::uint32_t>(std::abs(both)) / 2;
  if (!fits(static_cast<std::uint32_t>(width), height)) return std::nullopt;
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  // The header states its own length, so longer variants are skipped whole; at 32 bits
  // uncompressed the pixels follow it.
  const std::string_view pixels = dib.substr(header);
  if (pixels.size() < row * height) return std::nullopt;
  IconBitmap out{static_cast<std::uint32_t>(width), height, {}};
  out.bgra.reserve(row * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    // A positive height means the bottom row is stored first: with 32 rows, output row 0 is read
    // from stored row 31.
    const std::uint32_t source = bottom_up ? height - 1 - y : y;
    out.bgra.append(pixels.substr(source * row, row));
  }
  return out;
}

// PNG's Paeth predictor picks the neighbour nearest to a + b - c. For a=10, b=20, c=12 the
// estimate is 18, the distances are 8, 2 and 6, and b wins. Ties must go to a, then b, or the rows
// decode wrongly.
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

std::optional<IconBitmap> decode_png(std::string_view png) {
  std::size_t at = kPngSignature.size();
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 0;
  std::string compressed;
  bool ended = false;
  // A chunk takes 12 bytes besides its data: length, type and checksum. This condition also keeps
  // the subtraction in the length check from wrapping.
  while (!ended && at + 12 <= png.size()) {
    const std::uint32_t len = u32be(png, at);
    const std::string_view type = png.substr(at + 4, 4);
    if (len > png.size() - at - 12) return std::nullopt;
    const std::string_view data = png.substr(at + 8, len);
    at += 12 + static_cast<std::size_t>(len);
    if (type == "IHDR") {
      // fits() refuses a zero width, so a width other than 0 here means an earlier IHDR was
      // already taken.
      if (len != 13 || width != 0) return std::nullopt;
      width = u32be(data, 0);
      height = u32be(data, 4);
      const auto depth = static_cast<std::uint8_t>(data[8]);
      const auto colour = static_cast<std::uint8_t>(data[9]);
      if (depth != 8 || (colour != 6 && colour != 2) || data[10] != 0 || data[11] != 0 ||
          data[12] != 0) {
        return std::nullopt;
      }
      if (!fits(width, height)) return std::nullopt;
      channels = colour == 6 ? 4 : 3;
    } else if (type == "IDAT") {
      if (width == 0) return std::nullopt;
      // The IDAT chunks are slices of one zlib stream, so they are joined before inflating.
      compressed.append(data);
    } else if (type == "IEND") {
      ended = true;
    }
  }
  if (width == 0 || compressed.empty()) return std::nullopt;
  const std::size_t row = static_cast<std::size_t>(width) * channels;
  // Each row is preceded by one filter byte: a 32x32 RGBA image has 128-byte rows and inflates to
  // 129 * 32 = 4128 bytes.
  std::string raw((row + 1) * height, '\0');
  // Goes in as the buffer's capacity and comes back as the bytes written, so both longer and
  // shorter data are refused.
  uLongf raw_len = raw.size();
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &raw_len,
                 reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()) != Z_OK ||
      raw_len != raw.size()) {
    return std::nullopt;
  }
  std::string pixels(row * height, '\0');
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto filter = static_cast<std::uint8_t>(raw[y * (row + 1)]);
    const char* in = raw.data() + y * (row + 1) + 1;
    char* cur = pixels.data() + y * row;
    // Predictions use rows already rebuilt, not the filtered input, so rows must be processed from
    // top to bottom. Neighbours outside the image count as 0.
    const char* prev = y > 0 ? cur - row : nullptr;
    for (std::size_t x = 0; x < row; ++x) {
      const int a = x >= channels ? static_cast<std::uint8_t>(cur[x - channels]) : 0;
      const int b = prev != nullptr ? static_cast<std::uint8_t>(prev[x]) : 0;
      const int c =
          prev != nullptr && x >= channels ? static_cast<std::uint8_t>(prev[x - channels]) : 0;
      int predicted = 0;
      switch (filter) {
        case 0:
          predicted = 0;
          break;
        case 1:
          predicted = a;
          break;
        case 2:
          predicted = b;
          break;
        case 3:
          predicted = (a + b) / 2;
          break;
        case 4:
          predicted = paeth(a, b, c);
          break;
        default:
          return std::nullopt;
      }
      // The sum wraps at 256, as PNG filtering requires: 200 + 100 gives 44.
      cur[x] = static_cast<char>(static_cast<std::uint8_t>(in[x]) + predicted);
    }
  }
  IconBitmap out{width, height, {}};
  out.bgra.reserve(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t p = 0; p < static_cast<std::size_t>(width) * height; ++p) {
    const char* px = pixels.data() + p * channels;
    out.bgra += px[2];
    out.bgra += px[1];
    out.bgra += px[0];
    // RGB images carry no alpha, so each pixel becomes opaque.
    out.bgra += channels == 4 ? px[3] : '\xff';
  }
  return out;
}

}  // namespace

std::optional<IconBitmap> decode_ico(std::string_view bytes) {
  if (bytes.size() < 6 || u16le(bytes, 0) != 0 || u16le(bytes, 2) != 1) return std::nullopt;
  const std::uint32_t count = u16le(bytes, 4);
  if (count == 0 || bytes.size() < 6 + 16 * static_cast<std::size_t>(count)) return std::nullopt;
  // The largest image, the deeper colour among equal sizes, the first among equals.
  std::size_t best = 0;
  std::uint64_t best_area = 0;
  std::uint32_t best_bits = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 16 * static_cast<std::size_t>(i);
    // One byte cannot hold 256, so the directory writes it as 0.
    const std::uint32_t w = static_cast<std::uint8_t>(bytes[entry]) == 0
                                ? 256
                                : static_cast<std::uint8_t>(bytes[entry]);
    const std::uint32_t h = static_cast<std::uint8_t>(bytes[entry + 1]) == 0
                                ? 256
                                : static_cast<std::uint8_t>(bytes[entry + 1]);
    const std::uint64_t area = std::uint64_t{w} * h;
    const std::uint32_t bits = u16le(bytes, entry + 6);
    // Entries of 16x16 at 32 bits, 48x48 at 8 and 48x48 at 32 lead to the third. These sizes only
    // steer the choice; the bitmap's own come from the payload.
    if (i == 0 || area > best_area || (area == best_area && bits > best_bits)) {
      best = entry;
      best_area = area;
      best_bits = bits;
    }
  }
  const std::uint32_t size = u32le(bytes, best + 8);
  const std::uint32_t offset = u32le(bytes, best + 12);
  // Subtracting after the offset check avoids the wrap that offset + size could have in 32 bits.
  if (offset > bytes.size() || size > bytes.size() - offset) return std::nullopt;
  const std::string_view payload = bytes.substr(offset, size);
  if (payload.starts_with(kPngSignature)) return decode_png(payload);
  return decode_dib(payload);
}

}  // namespace corvantix::platform::linux_standin
