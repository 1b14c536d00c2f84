// The listing's enrichment: last use from UserAssist, Prefetch and file times in their
// order, and the install date and size taken from the file system.
#include "apps/installed_listing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "apps/apps_fixture.h"
#include "apps/path_key.h"
#include "common/fake_ports.h"
#include "core/winpath.h"

namespace corvantix::apps {
namespace {

using platform::RegistryHive;
using ::testing::ElementsAre;
using ::testing::Pair;

// Makes a file time from seconds since 1970, so the times set on files can be compared directly
// with the unix seconds in the listing.
platform::FileTime at(std::int64_t unix_seconds) {
  return platform::FileTime(std::chrono::seconds(unix_seconds));
}

class InstalledListing : public ::testing::Test {
 protected:
  // SystemRoot points into the test's folder, so the Prefetch files that are read are the ones
  // written by prefetch() and not those of the machine.
  InstalledListing() {
    root_.ctx().env = std::make_unique<testing::ExactEnvironment>(
        std::map<std::string, std::string>{{"SystemRoot", root_.path("Windows")}});
  }

  // One program under the test's HKLM root, its values as texts.
  void add(const std::string& subkey, const std::map<std::string, std::string>& texts) {
    const std::string key = registry_.test().key("HKLM") + "\\" + subkey;
    const auto& reg = registry_.registry();
    ASSERT_TRUE(reg.create_key(RegistryHive::current_user, key).ok());
    for (const auto& [name, text] : texts) {
      ASSERT_TRUE(
          reg.set_value(RegistryHive::current_user, key, platform::registry_text_value(name, text))
              .ok());
    }
  }
  std::string file(const std::string& relative, const std::string& content = "MZ") {
    return root_.write(relative, content);
  }
  // The file is empty: the last run is read from its write time, not from its content. set_times
  // takes the write time first and the access time second.
  void prefetch(const std::string& name, std::int64_t written) {
    const std::string p = file("Windows\\Prefetch\\" + name, "");
    ASSERT_TRUE(root_.ctx().fs->set_times(p, at(written), at(written)).ok());
  }
  // Keys the entries by id, so a test can look one up whatever the order of the listing. If an id
  // came twice, emplace would keep the first. `cap` limits the number of files that one size walk
  // counts.
  std::map<std::string, InstalledApp> listing(std::uint64_t cap = kSizeWalkFileCap) {
    std::map<std::string, InstalledApp> out;
    for (InstalledApp& app :
         list_installed_apps(root_.ctx(), registry_.registry(), registry_.sources(cap))) {
      out.emplace(app.id, std::move(app));
    }
    return out;
  }

  testing::TempRoot root_;
  testing::AppsRegistry registry_{root_};
  // Most entries need some uninstall string, but this one must not lead to an executable that
  // could supply a last use or a size.
  const std::string none_ = root_.path("none\\x.exe");  // an uninstaller that is not there
};

TEST_F(InstalledListing, PrefetchNamesNeedEightHexDigitsAndAStem) {
  prefetch("PAINTBRUSH.EXE-1A2B3C4D.pf", 1700000000);
  // The same stem in another case and with another hash is merged with the line above under the
  // upper-case name, and the later time, 1700000100, is kept.
  prefetch("paintbrush.exe-0000ffff.PF", 1700000100);  // another folder, later
  // The next three fail for one reason each: seven digits instead of eight, a G that is no hex
  // digit, and nothing before the dash. NTOSBOOT passes, as the stem does not have to end in .EXE.
  prefetch("SHORT.EXE-1A2B3C4.pf", 1700000200);
  prefetch("NOTHEX.EXE-1A2B3C4G.pf", 1700000200);
  prefetch("-1A2B3C4D.pf", 1700000200);
  prefetch("NTOSBOOT-B00DFAAD.pf", 1700000300);
  prefetch("Layout.ini", 1700000200);
  EXPECT_THAT(read_prefetch_last_run(root_.ctx()),
              ElementsAre(Pair("NTOSBOOT", 1700000300), Pair("PAINTBRUSH.EXE", 1700000100)));
}

// The programs are listed together in a single run, so evidence laid out for one of them also must
// not match another. Each has its own time, which shows the rule that supplied it.
TEST_F(InstalledListing, LastUseRulesInTheirOrder) {
  ASSERT_TRUE(registry_.test().load_fixture("apps_userassist.reg").ok());
  root_.ctx().env->set("ProgramFiles", root_.path("Program Files"));
  // UserAssist by path: the fixture's ProgramFiles GUID entry for Acme\Paint.exe.
  const std::string paint = file("Program Files\\Paintshop\\Paint.exe");
  add("ByPath",
      {{"DisplayName", "Paint"}, {"DisplayIcon", paint + ",0"}, {"UninstallString", none_}});
  // UserAssist by file name: code.exe, started from two other folders.
  const std::string code = file("Apps\\Code\\code.exe");
  add("ByName",
      {{"DisplayName", "Code Editor"}, {"DisplayIcon", code}, {"UninstallString", none_}});
  // An application id only.
  add("ById", {{"DisplayName", "Microsoft Edge Beta"}, {"UninstallString", none_}});
  // No executable; a long word of the name in a launched executable's name.
  add("ByWord", {{"DisplayName", "Legacy Suite"}, {"UninstallString", none_}});
  // No executable and nothing in UserAssist: the Prefetch word match, "paintbrush"
  // before the shorter "studio".
  prefetch("PAINTBRUSH.EXE-1A2B3C4D.pf", 1600000000);
  // This run is later than PAINTBRUSH's, yet 1600000000 is expected: the longer word decides, not
  // the later time.
  prefetch("STUDIO.EXE-1A2B3C4D.pf", 1650000000);
  add("ByPrefetchWord", {{"DisplayName", "Acme Paintbrush Studio"}, {"UninstallString", none_}});
  // The executable's own Prefetch file.
  const std::string gimp = file("Apps\\Gimp\\gimp-2.10.exe");
  // The stem contains a dash itself, so the hash is what follows the last dash. The executable's
  // lower-case name has to match regardless of case.
  prefetch("GIMP-2.10.EXE-00000001.pf", 1610000000);
  add("ByPrefetchExe",
      {{"DisplayName", "GNU Image"}, {"DisplayIcon", gimp}, {"UninstallString", none_}});
  // Short words and stop words never match.
  prefetch("ACME.EXE-1A2B3C4D.pf", 1620000000);
  // Both files carry a word of the next program's name, and still no last use may come out of
  // them.
  prefetch("TOOLS.EXE-1A2B3C4D.pf", 1620000000);
  add("NoWords", {{"DisplayName", "Acme Tools Update"}, {"UninstallString", none_}});
  // File times: an access at least 300 s after the last write counts.
  const std::string used = file("Apps\\Used\\timer.exe");
  ASSERT_TRUE(root_.ctx().fs->set_times(used, at(1500000000), at(1500000300)).ok());
  add("ByAccess", {{"DisplayName", "Timer"}, {"DisplayIcon", used}, {"UninstallString", none_}});
  const std::string read_back = file("Apps\\Fresh\\clock.exe");
  // The access is 299 s after the write, one second short of the 300 s that count for timer.exe
  // above.
  ASSERT_TRUE(root_.ctx().fs->set_times(read_back, at(1500000000), at(1500000299)).ok());
  add("ReadBack",
      {{"DisplayName", "Clock"}, {"DisplayIcon", read_back}, {"UninstallString", none_}});

  std::map<std::string, InstalledApp> apps = listing();
  struct Case {
    const char* id;
    std::optional<std::int64_t> last_used;
  } cases[] = {
      {"HKLM::ByPath", 1700000000},         {"HKLM::ByName", 1700000700},
      {"HKLM::ById", 1700001100},           {"HKLM::ByWord", 1700001300},
      {"HKLM::ByPrefetchWord", 1600000000}, {"HKLM::ByPrefetchExe", 1610000000},
      {"HKLM::NoWords", std::nullopt},      {"HKLM::ByAccess", 1500000300},
      {"HKLM::ReadBack", std::nullopt},
  };
  for (const Case& c : cases) {
    // The check has to come first: operator[] would add an empty program for a missing id, and a
    // case that expects no last use would then pass by accident.
    ASSERT_TRUE(apps.contains(c.id)) << c.id;
    EXPECT_EQ(apps[c.id].last_used_unix, c.last_used) << c.id;
  }
}

TEST_F(InstalledListing, InstallDateFromTheFolderThenTheKey) {
  const std::string folder = root_.path("Dated");
  file("Dated\\a.txt");
  // The folder's time is set after the file is written, because creating a file in a folder
  // changes the folder's write time.
  ASSERT_TRUE(root_.ctx().fs->set_times(folder, at(1700000000), at(1700000000)).ok());
  // The location is stored with quotes, which have to be removed before the folder is found. An
  // empty InstallDate counts as none, so the folder's time is used.
  add("FromFolder", {{"DisplayName", "From Folder"},
                     {"InstallLocation", "\"" + folder + "\""},
                     {"InstallDate", ""},
                     {"UninstallString", none_}});
  // The folder does not exist, which leaves the key's last write as the source of the date.
  add("FromKey", {{"DisplayName", "From Key"},
                  {"InstallLocation", root_.path("Missing")},
                  {"UninstallString", none_}});
  add("Stored",
      {{"DisplayName", "Stored"}, {"InstallDate", "19991231"}, {"UninstallString", none_}});
  std::map<std::string, InstalledApp> apps = listing();
  EXPECT_EQ(apps["HKLM::FromFolder"].install_date, "20231114");
  // The test does not choose the key's write time, so the expected date is worked out from the
  // time that the listing itself reports.
  ASSERT_TRUE(apps["HKLM::FromKey"].key_last_write_unix.has_value());
  EXPECT_EQ(apps["HKLM::FromKey"].install_date,
            format_install_date(*apps["HKLM::FromKey"].key_last_write_unix));
  EXPECT_EQ(apps["HKLM::Stored"].install_date, "19991231");
}

TEST_F(InstalledListing, SizeOfTheFolderInWholeKibibytes) {
  // A single byte is rounded up to 1 KiB. The empty folder below gives no size at all, not 0.
  file("One\\byte.bin", "x");
  ASSERT_TRUE(root_.ctx().fs->create_directories(root_.path("Empty")).ok());
  for (int i = 0; i < 5; ++i) file("Many\\f" + std::to_string(i) + ".bin", std::string(1024, 'a'));
  // The file lies in Sub, and 2048 bytes make the 2 KiB expected of Bare, whose size has to come
  // from this folder.
  const std::string exe = file("ExeOnly\\Sub\\tool.exe", std::string(2048, 'b'));
  add("OneByte",
      {{"DisplayName", "One"}, {"InstallLocation", root_.path("One")}, {"UninstallString", none_}});
  add("Empty", {{"DisplayName", "Empty"},
                {"InstallLocation", root_.path("Empty")},
                {"UninstallString", none_}});
  add("Many", {{"DisplayName", "Many"},
               {"InstallLocation", root_.path("Many")},
               {"UninstallString", none_}});
  // The bare Program Files folder is never walked; the executable's folder is.
  add("Bare", {{"DisplayName", "Bare"},
               {"InstallLocation", "C:\\PROGRAM FILES\\"},
               {"DisplayIcon", exe},
               {"UninstallString", none_}});
  std::map<std::string, InstalledApp> apps = listing();
  EXPECT_EQ(apps["HKLM::OneByte"].estimated_size_kb, 1u);
  EXPECT_EQ(apps["HKLM::Empty"].estimated_size_kb, std::nullopt);
  EXPECT_EQ(apps["HKLM::Many"].estimated_size_kb, 5u);
  EXPECT_EQ(apps["HKLM::Bare"].estimated_size_kb, 2u);
  // The walk stops at the cap and reports what it has counted so far. The files are of equal size,
  // so the result is 3 KiB whichever three are visited.
  EXPECT_EQ(listing(3)["HKLM::Many"].estimated_size_kb, 3u);  // three files at most
}

TEST(SizeableFolder, BareSystemFoldersAndDriveRootsAreNot) {
  // The system folders are matched without regard to case, slash direction or a trailing slash,
  // and blank text is refused like a drive root.
  for (const char* no : {"", "  ", "C:\\", "C:", "c:/", "C:\\Program Files", "c:\\program files\\",
                         "C:/Program Files (x86)/", "C:\\Windows\\System32", "C:\\Users\\Public\\",
                         "C:\\ProgramData"}) {
    EXPECT_FALSE(is_sizeable_app_folder(no)) << no;
  }
  // One level deeper is enough: a folder inside Program Files passes, and so does a user's own
  // folder, unlike C:\Users\Public.
  for (const char* yes : {"C:\\Program Files\\Acme", "D:\\Games", "C:\\Users\\me", "C:\\A"}) {
    EXPECT_TRUE(is_sizeable_app_folder(yes)) << yes;
  }
}

TEST(InstallDateText, EightDigitsOfTheUtcDay) {
  EXPECT_EQ(format_install_date(0), "19700101");
  // This is 22:13:20 UTC on 14 November 2023, so a result in local time would read 20231115 in a
  // zone two hours ahead.
  EXPECT_EQ(format_install_date(1700000000), "20231114");
  // One day before 1970: negative seconds are valid and count backwards.
  EXPECT_EQ(format_install_date(-86400), "19691231");
  // A time too far off for a date of eight digits gives an empty text instead of an overflowed
  // one.
  EXPECT_EQ(format_install_date(std::numeric_limits<std::int64_t>::max()), "");
}

}  // namespace
}  // namespace corvantix::apps
