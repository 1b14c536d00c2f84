/*
 * Exercises the environment port against the real variables of the test process. Some values are
 * set through the port and others straight through the Win32 API, which can store text that is not
 * valid UTF-16. Since the variables are shared by the whole process, tests that use the API
 * collect their results first, restore or delete the variables, and only then assert.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include "disk/spotlight.h"
#include "platform/environment.h"
#include "support/temp_root.h"

namespace corvantix::platform::win32 {
namespace {

using ::testing::Contains;
using ::testing::Pair;

TEST(Win32Environment, NamesIgnoreCaseAndValuesAreUnicode) {
  testing::TempRoot root;
  auto& env = *root.ctx().env;
  env.set("Cvx_Env_Probe", "\xe2\x82\xac and \xf0\x9f\x98\x80");
  EXPECT_EQ(env.get("CVX_ENV_PROBE"), "\xe2\x82\xac and \xf0\x9f\x98\x80");
  // The listing keeps the spelling the variable was set with, although get accepts another case.
  EXPECT_THAT(env.all(), Contains(Pair("Cvx_Env_Probe", "\xe2\x82\xac and \xf0\x9f\x98\x80")));
  // Setting an empty value keeps the variable; only unset makes get return nullopt.
  env.set("CVX_ENV_PROBE", "");
  EXPECT_EQ(env.get("cvx_env_probe"), "");
  env.unset("cvx_env_PROBE");
  EXPECT_EQ(env.get("Cvx_Env_Probe"), std::nullopt);
}

TEST(Win32Environment, ValueThatIsNotUnicodeIsUnresolved) {
  testing::TempRoot root;
  // 0xD800 is the first half of a surrogate pair, and the b after it is no second half, so the
  // value has no UTF-8 form.
  const wchar_t broken[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
  SetEnvironmentVariableW(L"CVX_ENV_BROKEN", broken);
  auto value = root.ctx().env->get("CVX_ENV_BROKEN");
  auto all = root.ctx().env->all();
  SetEnvironmentVariableW(L"CVX_ENV_BROKEN", nullptr);
  EXPECT_EQ(value, std::nullopt);
  for (const auto& [name, v] : all) EXPECT_NE(name, "CVX_ENV_BROKEN");
}

TEST(Win32Environment, AValueThatIsNotUnicodeIsToldApartFromOneNotSet) {
  testing::TempRoot root;
  auto& env = *root.ctx().env;
  const wchar_t broken[] = {L'C', L':', L'\\', L'a', static_cast<wchar_t>(0xD800), 0};
  wchar_t saved[32768];
  const DWORD saved_length = GetEnvironmentVariableW(L"LOCALAPPDATA", saved, 32768);
  SetEnvironmentVariableW(L"LOCALAPPDATA", broken);
  SetEnvironmentVariableW(L"CVX_ENV_NOT_SET", nullptr);
  const EnvironmentLookup shown = env.lookup("localappdata");
  const EnvironmentLookup not_set = env.lookup("CVX_ENV_NOT_SET");
  // This must run while LOCALAPPDATA is still broken, because the error it returns quotes that
  // value.
  auto extracted = disk::extract_spotlight_assets(root.ctx(), root.path("Out"));
  SetEnvironmentVariableW(L"LOCALAPPDATA", saved_length > 0 ? saved : nullptr);

  EXPECT_EQ(shown.value, std::nullopt);
  // The unreadable value is shown quoted, with its backslash doubled and the lone surrogate
  // written as an escape.
  EXPECT_EQ(shown.not_unicode, R"("C:\\a\u{d800}")");
  EXPECT_EQ(not_set.value, std::nullopt);
  EXPECT_EQ(not_set.not_unicode, std::nullopt);
  ASSERT_FALSE(extracted);
  EXPECT_EQ(extracted.error(), R"(environment variable was not valid unicode: "C:\\a\u{d800}")");
}

TEST(Win32Environment, AllLeavesOutTheHiddenDriveEntries) {
  testing::TempRoot root;
  // cmd keeps the current folder of each drive in "=C:"-style entries.
  SetEnvironmentVariableW(L"=Q:", L"Q:\\somewhere");
  auto all = root.ctx().env->all();
  SetEnvironmentVariableW(L"=Q:", nullptr);
  // An empty listing would let the loop below pass without checking anything.
  ASSERT_FALSE(all.empty());
  for (const auto& [name, value] : all) {
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name.front(), '=') << name;
  }
}

}  // namespace
}  // namespace corvantix::platform::win32
