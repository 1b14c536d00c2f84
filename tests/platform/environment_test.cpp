// Contract of the environment port, the same in both builds.
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/winpath.h"
#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

// The value holds a space and an equals sign: only the first "=" of an entry may separate name
// from value, or all() would cut this one short.
TEST(EnvironmentPort, SetGetAndUnset) {
  testing::TempRoot root;
  auto& env = *root.ctx().env;
  const std::string name = "CVX_ENV_PORT_VALUE";
  env.set(name, "one two=three");
  EXPECT_EQ(env.get(name), "one two=three");
  auto all = env.all();
  EXPECT_NE(std::find(all.begin(), all.end(), std::make_pair(name, std::string("one two=three"))),
            all.end());

  env.unset(name);
  EXPECT_EQ(env.get(name), std::nullopt);
  // Fetched again, since the earlier list is a copy from before the removal.
  all = env.all();
  EXPECT_TRUE(std::none_of(all.begin(), all.end(), [&](const auto& e) { return e.first == name; }));
}

TEST(EnvironmentPort, WindowsFoldersAreWindowsPaths) {
  testing::TempRoot root;
  auto& env = *root.ctx().env;
  for (const char* name : {"USERPROFILE", "LOCALAPPDATA", "APPDATA", "TEMP", "TMP", "SystemRoot"}) {
    auto value = env.get(name);
    ASSERT_TRUE(value) << name;
    EXPECT_TRUE(winpath::is_absolute(*value)) << name << " = " << *value;
  }
  // Both values can be dereferenced here because the loop above ends the test if either is
  // missing.
  EXPECT_TRUE(winpath::is_within(*env.get("LOCALAPPDATA"), *env.get("USERPROFILE")));
}

}  // namespace
}  // namespace corvantix::platform
