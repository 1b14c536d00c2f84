// The stand-in's icon source over real .ico files: the largest image with a PNG or a
// 32-bit DIB payload, pixels as GDI gives them, the 512-pixel limit, and no icon for
// anything else.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "apps/icon_cache.h"
#include "core/png_encode.h"
#include "platform/icon_extractor.h"
#include "support/temp_root.h"
#include "support/test_paths.h"

namespace corvantix::platform {
namespace {

// Binary mode keeps the image bytes unchanged. The content is returned so that tests can write it,
// whole or cut, under their own root.
std::string fixture(const std::string& name) {
  std::ifstream in(::corvantix::testing::fixtures_dir() + "/icons/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(IcoFiles, TheLargestImageBecomesTheDataUrlOfItsRgbaPixels) {
  testing::TempRoot root;
  const std::unique_ptr<IconExtractor> extractor = make_icon_extractor(*root.ctx().fs);
  // The expected pixels go through the same PNG encoder as the extracted ones, so equal strings
  // mean equal size and pixels. No value means that no icon is expected. The lengths 16 (2 x 2 x
  // 4) and 24 (3 x 2 x 4) are given because the pixel bytes may contain zeros, which would
  // otherwise end the string early.
  struct Case {
    const char* label;
    const char* file;
    std::int32_t index;
    std::optional<std::string> png;
  } cases[] = {
      {"a DIB without alpha comes out opaque, rows top-down", "no_alpha.ico", 0,
       encode_png_rgba(2, 2,
                       std::string("\x30\x20\x10\xff\x60\x50\x40\xff"
                                   "\x90\x80\x70\xff\xc0\xb0\xa0\xff",
                                   16))},
      {"the larger of a 1 x 1 DIB and a filtered 3 x 2 PNG", "png_largest.ico", 0,
       encode_png_rgba(3, 2,
                       std::string("\xff\x00\x00\xff\x00\xff\x00\x80\x00\x00\xff\x00"
                                   "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c",
                                   24))},
      {"513 pixels wide is refused", "wide_513.ico", 0, std::nullopt},
      {"an .ico has no second icon", "no_alpha.ico", 1, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string path = root.write(c.file, fixture(c.file));
    std::optional<IconBitmap> bitmap = extractor->extract(path, c.index);
    // A refused file skips the encoding and stays empty, so refusals and images go through the
    // same comparison.
    const std::optional<std::string> png =
        bitmap ? apps::icon_png(std::move(*bitmap)) : std::nullopt;
    EXPECT_EQ(png, c.png) << c.label;
  }
}

TEST(IcoFiles, ExecutablesAndDamagedFilesHaveNoIcon) {
  testing::TempRoot root;
  const std::unique_ptr<IconExtractor> extractor = make_icon_extractor(*root.ctx().fs);
  std::string truncated = fixture("png_largest.ico");
  // Cutting the end leaves the icon directory at the start intact, so the file still looks like an
  // icon but its image data runs out early.
  truncated.resize(truncated.size() - 20);
  // The explicit length 4 keeps the trailing zero byte of the executable's header.
  for (const auto& [name, bytes] : std::map<std::string, std::string>{
           {"app.exe", std::string("MZ\x90\0", 4)}, {"empty.ico", ""}, {"cut.ico", truncated}}) {
    EXPECT_EQ(extractor->extract(root.write(name, bytes), 0), std::nullopt) << name;
  }
  // A path that was never written gives the same empty result as a damaged file.
  EXPECT_EQ(extractor->extract(root.path("missing.ico"), 0), std::nullopt);
}

}  // namespace
}  // namespace corvantix::platform
