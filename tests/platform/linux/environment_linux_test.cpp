// The environment stand-in: host variables plus the Windows ones it supplies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "disk/spotlight.h"
#include "platform/linux/standin.h"
#include "support/temp_root.h"

namespace corvantix::platform::linux_standin {
namespace {

// Sets (or, with no value, removes) process variables for one test and restores them.
class ScopedHostEnv {
 public:
  // A name mapped to nullopt is removed from the process. Only names in the map are saved, so a
  // test that changes a variable through the environment object must list it here to have it
  // restored.
  explicit ScopedHostEnv(std::map<std::string, std::optional<std::string>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      // The old value is copied before apply() changes the variable, and nullopt records that it
      // was not set, which differs from an empty value.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      apply(name, value);
    }
  }
  ~ScopedHostEnv() {
    for (const auto& [name, value] : saved_) apply(name, value);
  }

 private:
  static void apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

const std::vector<std::string> kWindowsNames = {
    "USERPROFILE", "LOCALAPPDATA", "APPDATA",     "TEMP",        "TMP",
    "WINDIR",      "SystemRoot",   "SystemDrive", "ProgramData", "ProgramFiles",
    "USERNAME",    "COMPUTERNAME", "HOMEDRIVE",   "HOMEPATH"};

// Gives a map that removes each of these names, so values from the machine running the tests
// cannot hide the supplied ones. Tests then overwrite single entries before passing it on.
std::map<std::string, std::optional<std::string>> none_of_the_windows_names() {
  std::map<std::string, std::optional<std::string>> m;
  for (const auto& n : kWindowsNames) m[n] = std::nullopt;
  return m;
}

TEST(LinuxEnvironment, WindowsVariablesComeFromTheKnownFolders) {
  auto values = none_of_the_windows_names();
  values["USER"] = "alice";
  // Declared before the root, so the root is built under these variables and is gone before they
  // are restored.
  ScopedHostEnv host(values);
  testing::TempRoot root;
  auto& env = *root.ctx().env;
  const std::map<std::string, std::string> expected = {
      {"USERPROFILE", "C:\\Users\\alice"},
      {"LOCALAPPDATA", "C:\\Users\\alice\\AppData\\Local"},
      {"APPDATA", "C:\\Users\\alice\\AppData\\Roaming"},
      {"TEMP", "C:\\Users\\alice\\AppData\\Local\\Temp"},
      {"TMP", "C:\\Users\\alice\\AppData\\Local\\Temp"},
      {"WINDIR", "C:\\Windows"},
      {"SystemRoot", "C:\\Windows"},
      {"SystemDrive", "C:"},
      {"ProgramData", "C:\\ProgramData"},
      {"ProgramFiles", "C:\\Program Files"},
      {"USERNAME", "alice"},
      {"HOMEDRIVE", "C:"},
      {"HOMEPATH", "\\Users\\alice"},
  };
  auto all = env.all();
  for (const auto& [name, value] : expected) {
    EXPECT_EQ(env.get(name), value) << name;
    // The full listing must agree with get() and hold the pair once.
    EXPECT_EQ(std::count(all.begin(), all.end(), std::make_pair(name, value)), 1) << name;
  }
  // The computer's name depends on the machine, so it is only required to be there and not empty.
  auto computer = env.get("COMPUTERNAME");
  ASSERT_TRUE(computer);
  EXPECT_FALSE(computer->empty());
  // Linux names are case-sensitive.
  EXPECT_EQ(env.get("userprofile"), std::nullopt);
  // The child processes are Linux programs: they keep the host's environment.
  EXPECT_EQ(std::getenv("USERPROFILE"), nullptr);
}

TEST(LinuxEnvironment, HostValuesWinExceptTheHostsTemporaryFolder) {
  auto values = none_of_the_windows_names();
  values["LOCALAPPDATA"] = "D:\\Elsewhere";
  values["TEMP"] = "/tmp";
  values["TMP"] = "/var/tmp";
  ScopedHostEnv host(values);
  testing::TempRoot root;
  auto& env = *root.ctx().env;
  EXPECT_EQ(env.get("LOCALAPPDATA"), "D:\\Elsewhere");
  auto temp = root.ctx().folders->path(KnownFolder::Temp);
  // Unlike LOCALAPPDATA, the host's "/tmp" and "/var/tmp" give way to the known folder.
  EXPECT_EQ(env.get("TEMP"), temp);
  EXPECT_EQ(env.get("TMP"), temp);
  auto all = env.all();
  // Counting by name alone catches a listing that keeps the host's "/tmp" entry next to the
  // supplied one.
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const auto& e) { return e.first == "TEMP"; }),
            1);
  EXPECT_EQ(std::count(all.begin(), all.end(), std::make_pair(std::string("TEMP"), *temp)), 1);
}

TEST(LinuxEnvironment, SetAndUnsetReachTheProcessAndOverrideTheSupplied) {
  ScopedHostEnv host(none_of_the_windows_names());
  testing::TempRoot root;
  auto& env = *root.ctx().env;
  env.set("TEMP", "C:\\Mine");
  EXPECT_EQ(env.get("TEMP"), "C:\\Mine");
  // The value is set in the process itself, where getenv sees it too.
  EXPECT_STREQ(std::getenv("TEMP"), "C:\\Mine");
  env.unset("TEMP");
  // After unset the supplied value must not come back, or TEMP would name the known folder again.
  EXPECT_EQ(env.get("TEMP"), std::nullopt);
  // WINDIR was never in the process environment here, only supplied, and unset has to hide it all
  // the same.
  env.unset("WINDIR");
  EXPECT_EQ(env.get("WINDIR"), std::nullopt);
}

TEST(LinuxEnvironment, UserNameFallsBackWhenItCannotBeAFolderName) {
  // Not set, empty, two path levels, and a step upwards: "C:\Users\.." would be the drive's root
  // rather than a profile.
  for (std::optional<std::string> user :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("a/b"), std::optional<std::string>("..")}) {
    auto values = none_of_the_windows_names();
    values["USER"] = user;
    ScopedHostEnv host(values);
    testing::TempRoot root;
    EXPECT_EQ(root.ctx().env->get("USERNAME"), "user");
    EXPECT_EQ(root.ctx().folders->path(KnownFolder::Profile), "C:\\Users\\user");
  }
}

TEST(LinuxEnvironment, AValueThatIsNotUnicodeIsToldApartFromOneNotSet) {
  auto values = none_of_the_windows_names();
  // The byte FF occurs nowhere in valid UTF-8, so this one byte makes the whole value unreadable
  // as Unicode.
  values["LOCALAPPDATA"] = "C:\\Users\\ann\\Local\xFF";
  values["CVX_ENV_NOT_SET"] = std::nullopt;
  ScopedHostEnv host(values);
  testing::TempRoot root;
  auto& env = *root.ctx().env;
  // get() answers nullopt both here and for a variable that is not set; only lookup() tells the
  // two apart.
  EXPECT_EQ(env.get("LOCALAPPDATA"), std::nullopt);
  const EnvironmentLookup broken = env.lookup("LOCALAPPDATA");
  EXPECT_EQ(broken.value, std::nullopt);
  // The value is reported quoted and escaped. In this raw string the doubled backslashes and the
  // \xFF are literal characters, not the original bytes.
  EXPECT_EQ(broken.not_unicode, R"("C:\\Users\\ann\\Local\xFF")");
  const EnvironmentLookup not_set = env.lookup("CVX_ENV_NOT_SET");
  EXPECT_EQ(not_set.value, std::nullopt);
  EXPECT_EQ(not_set.not_unicode, std::nullopt);
  // lookup() also finds supplied values, not just those of the host.
  const EnvironmentLookup supplied = env.lookup("SystemRoot");
  EXPECT_EQ(supplied.value, "C:\\Windows");
  EXPECT_EQ(supplied.not_unicode, std::nullopt);

  // The Spotlight extraction names the value rather than calling it missing.
  auto extracted = disk::extract_spotlight_assets(root.ctx(), root.path("Out"));
  ASSERT_FALSE(extracted);
  // The message carries the same quoted form that lookup() reports.
  EXPECT_EQ(extracted.error(),
            R"(environment variable was not valid unicode: "C:\\Users\\ann\\Local\xFF")");
  // From here the same call must report a missing variable: the unset also keeps the supplied
  // LOCALAPPDATA from stepping in.
  env.unset("LOCALAPPDATA");
  auto unset = disk::extract_spotlight_assets(root.ctx(), root.path("Out"));
  ASSERT_FALSE(unset);
  EXPECT_EQ(unset.error(), "environment variable not found");
}

}  // namespace
}  // namespace corvantix::platform::linux_standin
