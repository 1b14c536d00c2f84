#pragma once
// Icon extraction port: the large icon at an index of an executable, library or icon
// file as 32-bit pixels (ExtractIconExW and GDI on Windows; the Linux stand-in decodes
// .ico files only).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace corvantix::platform {

// Bitmaps wider or taller than this are refused before any pixel buffer is allocated.
inline constexpr std::uint32_t kMaxIconSide = 512;

// Rows top-down, 4 bytes per pixel in the order blue, green, red, alpha (a DIB's).
struct IconBitmap {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string bgra;
};

class IconExtractor {
 public:
  virtual ~IconExtractor() = default;
  // None when the file has no icon at `index` or it cannot be drawn.
  virtual std::optional<IconBitmap> extract(const std::string& path, std::int32_t index) const = 0;
};

// Reads files through `fs` where the platform's own calls do not (the Linux stand-in).
std::unique_ptr<IconExtractor> make_icon_extractor(const FileSystem& fs);

}  // namespace corvantix::platform
