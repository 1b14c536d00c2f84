// The Win32 registry port beyond the common contract, and the test registry of this
// build: fixture files go into the real registry through reg.exe import.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>

#include "core/text.h"
#include "fixtures/registry/test_registry.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/win32/wide.h"
#include "support/temp_root.h"
#include "support/test_paths.h"

namespace corvantix::testing {

std::string registry_fixture(const std::string& file_name) {
  std::ifstream in(::corvantix::testing::fixtures_dir() + "/registry/" + file_name,
                   std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

namespace {

std::string moved_below(std::string text, const std::string& base) {
  const std::string to = "HKEY_CURRENT_USER\\" + base;
  for (std::size_t at = text.find(kFixtureKey); at != std::string::npos;
       at = text.find(kFixtureKey, at + to.size())) {
    text.replace(at, kFixtureKey.size(), to);
  }
  return text;
}

// reg.exe reads a file without a byte order mark as ANSI, hex(2) and hex(7) data
// included, so the fixtures go to it as UTF-16LE with one.
std::string utf16le_with_bom(std::string_view utf8) {
  std::string out = "\xFF\xFE";
  for (char16_t c : utf8_to_utf16(utf8)) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

}  // namespace

TestRegistry::TestRegistry(TempRoot& root)
    : root_(root),
      registry_(platform::make_system_registry()),
      base_("Software\\CorvantixTest\\" + platform::uuid_v4(*root.ctx().random)) {
  if (Status made = registry_->create_key(platform::RegistryHive::current_user, base_); !made) {
    ADD_FAILURE() << "creating HKCU\\" << base_ << ": " << made.error();
  }
}

TestRegistry::~TestRegistry() {
  Status removed = registry_->delete_tree(platform::RegistryHive::current_user, base_);
  if (!removed) ADD_FAILURE() << "removing HKCU\\" << base_ << ": " << removed.error();
}

std::string TestRegistry::key(const std::string& relative) const {
  return relative.empty() ? base_ : base_ + "\\" + relative;
}

Status TestRegistry::load(const std::string& reg_text) {
  const std::string file = root_.write("fixture-" + platform::uuid_v4(*root_.ctx().random) + ".reg",
                                       utf16le_with_bom(moved_below(reg_text, base_)));
  platform::ProcessSpec spec;
  spec.program = root_.ctx().processes->system_program("reg.exe");
  spec.args = {"import", file};
  // Wine now and then fails to start a program on a loaded machine (os error 1359): a
  // start that failed is tried again, an import that ran and failed is not.
  auto run = root_.ctx().processes->run(spec);
  for (int attempt = 1; !run && attempt < 3; ++attempt) run = root_.ctx().processes->run(spec);
  if (!run) return make_error("reg import could not start: " + run.error());
  if (run->exit_code != 0) {
    return make_error("reg import ended with " + std::to_string(run->exit_code) + ": " + run->out +
                      run->err);
  }
  return {};
}

Status TestRegistry::load_fixture(const std::string& file_name) {
  return load(registry_fixture(file_name));
}

}  // namespace corvantix::testing

namespace corvantix::platform::win32 {
namespace {

using corvantix::testing::TempRoot;

// A 64-bit program sees HKLM\Software unredirected; the 32-bit view (Wow6432Node)
// must not hold what the port wrote.
TEST(Win32Registry, WritesGoToThe64BitView) {
  TempRoot root;
  auto registry = make_system_registry();
  const std::string path = "Software\\CorvantixTest\\" + uuid_v4(*root.ctx().random);
  ASSERT_TRUE(registry->create_key(RegistryHive::local_machine, path));

  HKEY key = nullptr;
  EXPECT_EQ(
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, to_wide(path).c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key),
      ERROR_SUCCESS);
  if (key != nullptr) RegCloseKey(key);
  key = nullptr;
  EXPECT_EQ(
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, to_wide(path).c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key),
      ERROR_FILE_NOT_FOUND);
  if (key != nullptr) RegCloseKey(key);
  EXPECT_TRUE(registry->delete_tree(RegistryHive::local_machine, path));
}

// A value name with an unpaired surrogate cannot become a UTF-8 text: the ordinary
// listing leaves it out, the strict one fails with the system's text.
TEST(Win32Registry, AStrictListingFailsOnANameThatIsNotUtf16) {
  TempRoot root;
  corvantix::testing::TestRegistry test(root);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, to_wide(test.base()).c_str(), 0,
                          KEY_SET_VALUE | KEY_WOW64_64KEY, &key),
            ERROR_SUCCESS);
  const wchar_t bad_name[] = {L'b', L'a', L'd', static_cast<wchar_t>(0xD800), 0};
  const DWORD one = 1;
  EXPECT_EQ(
      RegSetValueExW(key, bad_name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one),
      ERROR_SUCCESS);
  EXPECT_EQ(
      RegSetValueExW(key, L"good", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one),
      ERROR_SUCCESS);
  RegCloseKey(key);

  auto opened = test.registry().open_key(RegistryHive::current_user, test.base());
  ASSERT_TRUE(opened) << opened.error();
  auto lenient = (*opened)->values();
  ASSERT_TRUE(lenient) << lenient.error();
  EXPECT_THAT(*lenient, ::testing::ElementsAre(registry_number_value("good", 1)));
  auto strict = (*opened)->values_strict();
  ASSERT_FALSE(strict);
  EXPECT_TRUE(strict.error().ends_with(" (os error 1113)")) << strict.error();
}

}  // namespace
}  // namespace corvantix::platform::win32
