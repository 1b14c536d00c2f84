#pragma once
// The Linux stand-in's icon source: an .ico file's largest image, its payload either a
// PNG (8-bit RGBA or RGB, not interlaced) or a 32-bit uncompressed DIB, as the pixels
// GDI would give for it. Anything else (executables, other formats, other bit depths)
// has no icon here.
#include <optional>
#include <string_view>

#include "platform/icon_extractor.h"

namespace corvantix::platform::linux_standin {

std::optional<IconBitmap> decode_ico(std::string_view bytes);

}  // namespace corvantix::platform::linux_standin
