#pragma once
// A small PNG writer: 8-bit RGBA, not interlaced, the image data in stored (uncompressed)
// deflate blocks, so that no compression library is needed in either build.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvantix {

// `rgba` holds width x height pixels of 4 bytes, rows top-down. None for a zero side or
// a buffer of the wrong length.
std::optional<std::string> encode_png_rgba(std::uint32_t width, std::uint32_t height,
                                           std::string_view rgba);

std::uint32_t crc32(std::string_view bytes);
std::uint32_t adler32(std::string_view bytes);

}  // namespace corvantix
