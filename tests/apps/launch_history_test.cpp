// The UserAssist launch history: layouts against versions, the plausible time window,
// ROT13 names with known-folder prefixes, the two maps and the application ids.
#include "apps/launch_history.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/apps_fixture.h"
#include "common/fake_ports.h"

namespace corvantix::apps {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

constexpr std::string_view kVersioned = "{CEBFF5CD-ACE2-4F4F-9178-9926F41749EA}";
// Test subkey whose fixture data has no Version value, so entries of both layouts under it are
// used until set_version writes one.
constexpr std::string_view kUnversioned = "{F4E57C4B-2036-45F0-A9AB-443BCFE33D9F}";

class LaunchHistoryTest : public ::testing::Test {
 protected:
  // ASSERT works here because SetUp returns void; it could not be used in a constructor. If the
  // fixture fails to load, the test body is skipped instead of running against an empty registry.
  void SetUp() override { ASSERT_TRUE(registry_.test().load_fixture("apps_userassist.reg").ok()); }
  // Reads the registry afresh on each call, so a version written by set_version shows up in the
  // next result.
  LaunchHistory history() {
    return read_userassist_history(registry_.registry(), env_, registry_.userassist());
  }
  // Writes below the same root that history() reads. The cases name their value "Version", so each
  // write replaces the one before it and no case inherits an earlier version.
  void set_version(std::string_view guid, const platform::RegistryValue& version) {
    ASSERT_TRUE(registry_.registry()
                    .set_value(platform::RegistryHive::current_user,
                               registry_.userassist() + "\\" + std::string(guid), version)
                    .ok());
  }

  testing::TempRoot root_;
  // Built from root_, so root_ has to stay declared above it.
  testing::AppsRegistry registry_{root_};
  // The trailing backslash is deliberate input: the expanded paths must still hold a single
  // separator, as in "c:\program files\tool\tool.exe". LOCALAPPDATA is left unset for the entry
  // that must keep its GUID.
  testing::ExactEnvironment env_{{{"ProgramFiles", "C:\\Program Files\\"}}};
};

// Both maps are compared whole and in key order, so an extra entry fails as surely as a missing
// one. by_exe_name folds paths that share a file name and keeps the later time: code.exe ran from
// c:\one at 1700000600 and from c:\two at 1700000700, and is listed with 1700000700.
TEST_F(LaunchHistoryTest, PathsByKeyAndExecutablesByNameWithTheLaterTime) {
  const LaunchHistory h = history();
  EXPECT_THAT(
      h.by_path,
      ElementsAre(
          Pair("acme.tool.exe!main", 1700001250),
          Pair("c:\\dup\\dup.exe", 1700000500),        // two spellings of one path: the later
          Pair("c:\\legacy\\legacy.exe", 1700001300),  // 16 bytes, no version: used
          Pair("c:\\one\\code.exe", 1700000600),
          Pair("c:\\program files\\paintshop\\paint.exe", 1700000000),
          Pair("c:\\program files\\tool\\tool.exe", 1700000100),  // a lower-case GUID
          Pair("c:\\second\\second.exe", 1700001500), Pair("c:\\two\\code.exe", 1700000700),
          Pair("c:\\windows\\system32\\windowspowershell\\v1.0\\powershell.exe", 1700000300),
          Pair("c:\\y2k\\y2k.exe", 946684800),  // 2000-01-01 00:00:00 is inside the window
          Pair("microsoft.windowscalculator_8wekyb3d8bbwe!app", 1700001600),
          Pair("microsoft.windowsnotepad!app", 1700001200), Pair("ms.edge!app", 1700001000),
          Pair("ueme_ctlsession", 1700000800), Pair("ueme_ms.edge.beta", 1700001100),
          // an unknown GUID and an unset variable leave the name as it is
          Pair("{00000000-0000-0000-0000-000000000000}", 1700000200),
          Pair("{f1b32785-6fba-4fcf-9d55-7b8e7f157091}\\unset", 1700000250)));
  // Not there: 16 bytes under version 5, FILETIME 0, before 2000, at 2100.
  EXPECT_THAT(h.by_exe_name,
              ElementsAre(Pair("code.exe", 1700000700), Pair("dup.exe", 1700000500),
                          Pair("legacy.exe", 1700001300), Pair("paint.exe", 1700000000),
                          Pair("second.exe", 1700001500), Pair("tool.exe", 1700000100),
                          Pair("y2k.exe", 946684800)));  // powershell.exe is ignored
}

// A known version admits one layout: 3 the sixteen-byte one, 5 the seventy-two one, and 4 neither.
// A version that cannot be read as a number counts as unknown and admits both, so the text "5" is
// not the same as the number 5.
TEST_F(LaunchHistoryTest, EachLayoutNeedsItsVersionWhenOneIsKnown) {
  struct Case {
    const char* label;
    // The big-endian values pass the length 4 explicitly, because their text begins with a zero
    // byte and a plain C string would end there, leaving no data.
    platform::RegistryValue version;
    bool sixteen_used, seventy_two_used;
  } cases[] = {
      {"version 3 as a DWORD", platform::registry_number_value("Version", 3), true, false},
      {"version 3 big-endian",
       {"Version", platform::reg_type::dword_big_endian, std::string("\0\0\0\3", 4)},
       true,
       false},
      {"version 5 big-endian",
       {"Version", platform::reg_type::dword_big_endian, std::string("\0\0\0\5", 4)},
       false,
       true},
      {"a text version is unknown", platform::registry_text_value("Version", "5"), true, true},
      {"another version", platform::registry_number_value("Version", 4), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    set_version(kUnversioned, c.version);
    const LaunchHistory h = history();
    // legacy.exe stands for the sixteen-byte layout and second.exe for the seventy-two one; both
    // lie under kUnversioned, so one version value decides on both.
    EXPECT_EQ(h.by_path.contains("c:\\legacy\\legacy.exe"), c.sixteen_used);
    EXPECT_EQ(h.by_path.contains("c:\\second\\second.exe"), c.seventy_two_used);
  }
}

TEST_F(LaunchHistoryTest, AMissingRootGivesNothing) {
  // The key "None" is not created here. A missing root is an ordinary empty result for both
  // readers, not an error.
  EXPECT_TRUE(read_userassist_history(registry_.registry(), env_, registry_.test().key("None"))
                  .by_path.empty());
  EXPECT_TRUE(read_userassist_app_ids(registry_.registry(), registry_.test().key("None")).empty());
}

// An id loses its "!app" tail and a leading "ueme_", and its dots and underscores become spaces:
// "ueme_ms.edge.beta" turns into "ms edge beta". The expected keys run from 41 characters down to
// 24, 12 and 7, the order that lets a more specific key be met before a shorter one it contains.
TEST_F(LaunchHistoryTest, ApplicationIdsLongestKeyFirstWithoutPathsOrTheSession) {
  const AppIdHistory ids = read_userassist_app_ids(registry_.registry(), registry_.userassist());
  // The calculator's two values (one per GUID) keep the later time.
  EXPECT_THAT(ids, ElementsAre(Pair("microsoft windowscalculator 8wekyb3d8bbwe", 1700001600),
                               Pair("microsoft windowsnotepad", 1700001200),
                               Pair("ms edge beta", 1700001100), Pair("ms edge", 1700001000)));
}

TEST_F(LaunchHistoryTest, DisplayNamesMatchKeysAndAliases) {
  const AppIdHistory ids = read_userassist_app_ids(registry_.registry(), registry_.userassist());
  struct Case {
    const char* display_name;
    // No value means that no key or alias matched, which is also the answer for an empty display
    // name.
    std::optional<std::int64_t> time;
  } cases[] = {
      {"Microsoft Edge Beta", 1700001100},  // "ms edge beta" before "ms edge"
      {"Microsoft Edge", 1700001000},
      {"Notepad", 1700001200},  // the alias of the exact key
      // The key keeps its publisher id, so the calculator's alias row does not apply.
      {"Windows Calculator", std::nullopt},
      {"microsoft windowscalculator 8wekyb3d8bbwe tools", 1700001600},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(match_app_id_history(c.display_name, ids), c.time) << c.display_name;
  }
}

TEST(KnownFolderPrefix, ExpandsTheFifteenFoldersOverTheEnvironment) {
  // PUBLIC is set but empty while LOCALAPPDATA is absent, and the two differ: an empty value still
  // replaces the GUID and leaves "\Desktop\x.lnk", an absent one leaves the input untouched.
  testing::ExactEnvironment env({{"ProgramFiles", "C:\\Program Files\\"},
                                 {"SystemRoot", "C:\\Windows"},
                                 {"APPDATA", "C:\\Users\\me\\AppData\\Roaming"},
                                 {"PUBLIC", ""}});
  // Backslashes around the GUID are absorbed, so the doubled ones before "notepad.exe" come out as
  // one. A GUID one digit short is not recognised and passes through, as does a path without a
  // GUID. The letter case of the rest is kept.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"{905E63B6-C1BF-494E-B29C-65B732D3D21A}\\Tool\\tool.exe",
       "C:\\Program Files\\Tool\\tool.exe"},
      {"\\\\{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\\\\notepad.exe",
       "C:\\Windows\\System32\\notepad.exe"},
      {"{625B53C3-AB48-4EC1-BA1F-A1EF4146FC19}",
       "C:\\Users\\me\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
      {"{C4AA340D-F20F-4863-AFEF-F87EF2E6BA25}\\x.lnk", "\\Desktop\\x.lnk"},  // PUBLIC empty
      {"{F1B32785-6FBA-4FCF-9D55-7B8E7F157091}\\a.exe",
       "{F1B32785-6FBA-4FCF-9D55-7B8E7F157091}\\a.exe"},  // LOCALAPPDATA unset
      {"{905E63B6-C1BF-494E-B29C-65B732D3D21}\\short",
       "{905E63B6-C1BF-494E-B29C-65B732D3D21}\\short"},
      {"C:\\plain.exe", "C:\\plain.exe"},
  };
  for (const Case& c : cases) EXPECT_EQ(expand_known_folder_prefix(c.in, env), c.out) << c.in;
  // Only the ASCII letters rotate; digits, punctuation and the bytes of a non-ASCII letter stay as
  // they are.
  EXPECT_EQ(decode_rot13("Uryyb, Jbeyq! 123 Ü"), "Hello, World! 123 Ü");
}

}  // namespace
}  // namespace corvantix::apps
