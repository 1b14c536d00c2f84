// App ids: every spelling of one executable path gives one key; lease names.
#include "performance/app_id.h"

#include <gtest/gtest.h>

#include <string>

namespace corvantix::performance {
namespace {

struct IdCase {
  const char* given;
  const char* expected;
};

constexpr IdCase kIdCases[] = {
    {"C:/Program Files/App/App.EXE", "c:\\program files\\app\\app.exe"},
    {"\\\\?\\c:\\program files\\app\\app.exe", "c:\\program files\\app\\app.exe"},
    {"\\??\\C:\\Tools\\X.exe", "c:\\tools\\x.exe"},
    // "\\?\" goes first, then "\??\"; nothing is removed twice.
    {"\\\\?\\\\??\\C:\\A.exe", "c:\\a.exe"},
    {"\\??\\\\\\?\\C:\\A.exe", "\\\\?\\c:\\a.exe"},
    // Full Unicode lower-casing, not ASCII only.
    {"C:\\ÄPPS\\ÉDITEUR.EXE", "c:\\äpps\\éditeur.exe"},
    {"C:\\İ.exe", "c:\\i\xcc\x87.exe"},
    {"", ""},
};

TEST(NormalizeAppId, GivesOneKeyForEverySpelling) {
  for (const IdCase& c : kIdCases) {
    EXPECT_EQ(normalize_app_id(c.given), c.expected) << c.given;
  }
}

TEST(LeaseDisplayName, DropsTheLastExtensionOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"c:\\apps\\my.tool.exe", "my.tool"},
      {"c:\\apps\\app.exe", "app"},
      {"c:\\apps\\.hidden", ".hidden"},
      {"c:\\apps\\..", ".."},
      {"c:\\apps\\noext", "noext"},
      {"c:\\apps\\", "c:\\apps\\"},
      {"plain.exe", "plain"},
  };
  for (const auto& [key, name] : cases) EXPECT_EQ(lease_display_name(key), name) << key;
}

}  // namespace
}  // namespace corvantix::performance
