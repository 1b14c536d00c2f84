// The embedded scripts travel as one command-line argument of powershell.exe, whose own
// parsing would read a double quote, and they must not depend on the code page.
#include "drivers/driver_scripts.h"

#include <gtest/gtest.h>

namespace corvantix::drivers {
namespace {

TEST(DriverScripts, AreEmbeddedAsciiWithoutDoubleQuotes) {
  const std::pair<const char*, std::string_view> scripts[] = {
      {"driver_store", driver_store_script()},
      {"windows_update_drivers", windows_update_drivers_script()},
      {"stale_drivers", stale_drivers_script()},
  };
  for (const auto& [name, text] : scripts) {
    SCOPED_TRACE(name);
    EXPECT_NE(text.find("ConvertTo-Json"), std::string_view::npos);
    EXPECT_EQ(text.find('"'), std::string_view::npos);
    for (char c : text) ASSERT_LT(static_cast<unsigned char>(c), 0x80);
  }
}

}  // namespace
}  // namespace corvantix::drivers
