// ExtractIconExW and GDI over the test binary's own icon resource, which windres built
// from tests/fixtures/icons/app32.ico.
#include <gtest/gtest.h>
#include <windows.h>

#include "apps/icon_cache.h"
#include "platform/icon_extractor.h"
#include "platform/win32/wide.h"
#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

std::string own_path() {
  wchar_t buffer[MAX_PATH * 4] = {};
  const DWORD n = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
  return win32::from_wide(std::wstring_view(buffer, n));
}

TEST(IconExtractorWin32, ReadsTheLargeIconOfAnExecutable) {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) GTEST_SKIP() << "no screen device context: Wine's GDI has no display";
  ReleaseDC(nullptr, screen);
  testing::TempRoot root;
  const std::unique_ptr<IconExtractor> extractor = make_icon_extractor(*root.ctx().fs);
  std::optional<IconBitmap> bitmap = extractor->extract(own_path(), 0);
  ASSERT_TRUE(bitmap.has_value());
  EXPECT_GE(bitmap->width, 16u);
  EXPECT_LE(bitmap->width, kMaxIconSide);
  EXPECT_EQ(bitmap->bgra.size(), std::size_t{bitmap->width} * bitmap->height * 4);
  // The fixture's alpha runs from 0 to 248: some pixel has alpha, so it is kept.
  bool any_alpha = false;
  for (std::size_t i = 3; i < bitmap->bgra.size(); i += 4) any_alpha |= bitmap->bgra[i] != 0;
  EXPECT_TRUE(any_alpha);
  EXPECT_TRUE(apps::icon_png(std::move(*bitmap)).has_value());

  EXPECT_EQ(extractor->extract(own_path(), 5), std::nullopt);  // one icon only
  EXPECT_EQ(extractor->extract(root.path("missing.exe"), 0), std::nullopt);
}

}  // namespace
}  // namespace corvantix::platform
