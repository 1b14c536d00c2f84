// The window "main" as the shell creates it.
#include "desktop/window_config.h"

#include <gtest/gtest.h>

#include "desktop/app_origin.h"

namespace corvantix::desktop {
namespace {

TEST(WindowConfig, TheMainWindow) {
  EXPECT_EQ(kMainWindow.label, "main");
  EXPECT_EQ(kMainWindow.title, "Corvantix");
  EXPECT_EQ(kMainWindow.width, 1280);
  EXPECT_EQ(kMainWindow.height, 920);
  EXPECT_EQ(kMainWindow.min_width, 1024);
  EXPECT_EQ(kMainWindow.min_height, 760);
  EXPECT_LE(kMainWindow.min_width, kMainWindow.width);
  EXPECT_LE(kMainWindow.min_height, kMainWindow.height);
  EXPECT_FALSE(kMainWindow.center);
  EXPECT_TRUE(kMainWindow.resizable);
  EXPECT_TRUE(kMainWindow.decorations);
  EXPECT_TRUE(kMainWindow.transparent);
  EXPECT_TRUE(kMainWindow.dark_theme);
  // The page the window opens is on the app's origin, which the navigation lock keeps.
  EXPECT_EQ(app_url(kMainWindow.page), "corvantix://localhost/index.html");
}

}  // namespace
}  // namespace corvantix::desktop
