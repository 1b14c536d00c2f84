// The stand-in's .ico decoder (icon files named by registry icon paths). A decoded
// image is within the size limit and holds exactly its pixels, and its PNG form is made.
#include <string>

#include "apps/icon_cache.h"
#include "fuzz_input.h"
#include "platform/linux/ico_decoder.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto bitmap = platform::linux_standin::decode_ico(fuzzing::as_text(data, size));
  if (!bitmap) return 0;
  if (bitmap->width < 1 || bitmap->height < 1 || bitmap->width > platform::kMaxIconSide ||
      bitmap->height > platform::kMaxIconSide) {
    fuzzing::fail("an image outside 1..512 pixels");
  }
  if (bitmap->bgra.size() != std::size_t{bitmap->width} * bitmap->height * 4) {
    fuzzing::fail("the pixels do not fill the image");
  }
  if (!apps::icon_png(std::move(*bitmap))) fuzzing::fail("a decoded image gives no PNG");
  return 0;
}
