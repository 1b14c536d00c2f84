// The Uninstall keys as list_uninstall_entries reads them: the filters, the reading of
// typed values, the quiet forms, the categories, the order and the de-duplication.
#include "apps/uninstall_entries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/app_category.h"
#include "apps/app_name.h"
#include "apps/apps_fixture.h"
#include "apps/uninstall_command.h"
#include "wire/record.h"

namespace corvantix::apps {
namespace {

using ::testing::ElementsAre;

// Feeds a prepared set of Uninstall keys to list_uninstall_entries and checks the records that
// come out, then checks the text helpers the same feature uses. SetUp loads the .reg data into a
// test registry, list() reads it through that registry's roots, and by_id picks one record out of
// the result. The tests either compare the ids of the whole list in order or look at the fields of
// chosen records. The tests without the fixture need no registry: they call the JSON encoding, the
// quiet-command builder, the category rules and the name functions directly, mostly over tables of
// cases.
class UninstallEntries : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so a fixture that does not load shows
  // up as itself and not as a row of missing entries.
  void SetUp() override { ASSERT_TRUE(registry_.test().load_fixture("apps_uninstall.reg").ok()); }
  std::vector<InstalledApp> list() {
    return list_uninstall_entries(registry_.registry(), registry_.roots());
  }
  // The reference points into `apps`, so callers keep the vector in a local variable; passing
  // list() straight in would leave a dangling reference once the statement ends. An unknown id
  // adds a failure and hands back a static empty record, which lets the caller's remaining checks
  // run on a valid object.
  const InstalledApp& by_id(const std::vector<InstalledApp>& apps, const std::string& id) {
    for (const InstalledApp& app : apps) {
      if (app.id == id) return app;
    }
    ADD_FAILURE() << "no entry " << id;
    static const InstalledApp none;
    return none;
  }

  testing::TempRoot root_;
  // Built from root_, and members are constructed in the order of declaration, so root_ has to
  // stay above this line. Destruction runs the other way round: the registry goes before the
  // folder.
  testing::AppsRegistry registry_{root_};
};

// ElementsAre compares both contents and order, so an entry that slips through a filter fails the
// test just as a lost one does. Ids are the root's label, "::" and the subkey. The labels
// interleave in the expected list, which shows that the sort runs over the roots together and not
// root by root.
TEST_F(UninstallEntries, KeepsUserFacingProgramsSortedByNameWithOneOfEachRegistration) {
  std::vector<std::string> ids;
  for (const InstalledApp& app : list()) ids.push_back(app.id);
  // Dropped: the KB update, SystemComponent 1, the OperatingSystem child, the three
  // release types, no command, a blank command, no DisplayName, and the smaller of the
  // two "Dup App" registrations of one publisher.
  EXPECT_THAT(ids, ElementsAre("HKLM-WOW64::Helper", "HKLM::{5A1C0001-0000-0000-0000-000000000001}",
                               "HKLM::PlainUpdate", "HKLM-WOW64::SetupInstaller",
                               "HKLM-WOW64::HelperRedist", "HKLM-WOW64::BlankParent",
                               "HKCU::DupUpper", "HKCU::DupOther", "HKLM::InnoApp_is1",
                               "HKLM::KbTools", "HKLM::KbLower", "HKLM-WOW64::VcRedist",
                               "HKLM::OwnQuiet", "HKLM::PlainUnins", "HKLM-WOW64::ShortSize",
                               "HKLM::SysComponentText", "HKLM-WOW64::Typed", "HKLM::Unclosed",
                               "HKLM::UpperInno", "HKLM-WOW64::DriverLower", "HKLM-WOW64::Driver"));
}

TEST_F(UninstallEntries, QuietCommandsCategoriesAndSources) {
  const std::vector<InstalledApp> apps = list();
  // `quiet` is the command the record ends up with, whether it was stored or built. `synthetic` is
  // true just for the built ones: OwnQuiet has a quiet command and still expects false, because
  // that text came from the registry. Without a quiet command the flag stays false too.
  struct Case {
    const char* id;
    std::optional<std::string> quiet;
    bool synthetic;
    AppCategory category;
    const char* source;
  } cases[] = {
      // msiexec with a space before a lower-case product code: /X and the code upper-cased.
      {"HKLM::{5A1C0001-0000-0000-0000-000000000001}",
       "MsiExec.exe /X{1A2B3C4D-0000-1111-2222-333344445555} /quiet /norestart", true,
       AppCategory::app, "HKLM"},
      // A blank quiet string is ignored; the quoted unins000.exe keeps its /SILENT first.
      {"HKLM::InnoApp_is1",
       "\"C:\\Program Files\\Inno App\\unins000.exe\" /SILENT /VERYSILENT /NORESTART "
       "/SUPPRESSMSGBOXES",
       true, AppCategory::app, "HKLM"},
      {"HKLM::UpperInno", "C:\\Apps\\UNINS000.EXE /VERYSILENT /NORESTART /SUPPRESSMSGBOXES", true,
       AppCategory::app, "HKLM"},
      {"HKLM::PlainUnins", std::nullopt, false, AppCategory::app, "HKLM"},
      // An unclosed quote is cut at the first white space, the quote staying in the program.
      {"HKLM::Unclosed", "\"C:\\Apps\\unins001.exe /LOG /VERYSILENT /NORESTART /SUPPRESSMSGBOXES",
       true, AppCategory::app, "HKLM"},
      {"HKLM::OwnQuiet", "C:\\Apps\\own\\remove.exe /S", false, AppCategory::app, "HKLM"},
      {"HKLM::KbTools", std::nullopt, false, AppCategory::app, "HKLM"},
      {"HKLM-WOW64::Driver", std::nullopt, false, AppCategory::driver, "HKLM-WOW64"},
      {"HKLM-WOW64::DriverLower", std::nullopt, false, AppCategory::app, "HKLM-WOW64"},
      {"HKLM-WOW64::VcRedist", std::nullopt, false, AppCategory::runtime, "HKLM-WOW64"},
      {"HKLM-WOW64::Helper", std::nullopt, false, AppCategory::component, "HKLM-WOW64"},
      // A runtime marker wins over the parent product.
      {"HKLM-WOW64::HelperRedist", std::nullopt, false, AppCategory::runtime, "HKLM-WOW64"},
      {"HKLM-WOW64::BlankParent", std::nullopt, false, AppCategory::app, "HKLM-WOW64"},
      {"HKLM-WOW64::SetupInstaller", std::nullopt, false, AppCategory::component, "HKLM-WOW64"},
      {"HKCU::DupUpper", std::nullopt, false, AppCategory::app, "HKCU"},
  };
  for (const Case& c : cases) {
    // The checks below carry no text of their own; the trace adds the id to their failure
    // messages.
    SCOPED_TRACE(c.id);
    const InstalledApp& app = by_id(apps, c.id);
    EXPECT_EQ(app.quiet_uninstall_string, c.quiet);
    EXPECT_EQ(app.quiet_uninstall_synthetic, c.synthetic);
    EXPECT_EQ(app.category, c.category);
    EXPECT_EQ(app.source, c.source);
    // Listing fills in the time the key was last written but leaves the last use empty; the
    // registry entry alone does not supply it.
    EXPECT_FALSE(app.last_used_unix.has_value());
    EXPECT_TRUE(app.key_last_write_unix.has_value());
  }
}

// Registry values carry a type, and the reader goes by it: text fields accept a multi-string, the
// size accepts a big-endian DWORD, and a value of the wrong type or length counts as absent.
TEST_F(UninstallEntries, ReadsTextAndNumberValuesByTheirTypes) {
  const std::vector<InstalledApp> apps = list();
  const InstalledApp& typed = by_id(apps, "HKLM-WOW64::Typed");
  EXPECT_EQ(typed.publisher, "Acme\nLabs");  // a multi-string, its texts on lines
  EXPECT_EQ(typed.version, "7.1");           // DisplayVersion a DWORD: Version instead
  // The byte order matters here: 00 00 01 00 read big-endian is 0x100, or 256, while a
  // little-endian reading would give 65536.
  EXPECT_EQ(typed.estimated_size_kb, 256u);  // big-endian DWORD 00 00 01 00
  // A size with too few bytes becomes no value, not 0 and not a number made from the bytes that
  // are there.
  EXPECT_EQ(by_id(apps, "HKLM-WOW64::ShortSize").estimated_size_kb, std::nullopt);  // 2 bytes
  const InstalledApp& acme = by_id(apps, "HKLM::{5A1C0001-0000-0000-0000-000000000001}");
  EXPECT_EQ(acme.icon_path, std::nullopt);  // an empty DisplayIcon
  EXPECT_EQ(acme.estimated_size_kb, 1024u);
  // The date stays the eight-digit text of the registry; it is not turned into a time.
  EXPECT_EQ(acme.install_date, "20240105");
  EXPECT_EQ(by_id(apps, "HKCU::DupUpper").estimated_size_kb, 500u);  // the larger survives
}

TEST_F(UninstallEntries, AMissingRootContributesNothingAndTheOthersAreRead) {
  const std::string missing = registry_.test().key("NoSuchRoot");
  const std::string user = registry_.test().key("HKCU");
  // The first member is just the label that goes into ids and `source`; the hive and the path say
  // where to read. That is why a root labelled HKLM can sit under the current user's hive here.
  const UninstallRoot roots[] = {{"HKLM", platform::RegistryHive::current_user, missing},
                                 {"HKCU", platform::RegistryHive::current_user, user}};
  std::vector<std::string> ids;
  for (const InstalledApp& app : list_uninstall_entries(registry_.registry(), roots)) {
    ids.push_back(app.id);
  }
  // The two HKCU entries keep the relative order they have in the full list, and the missing root
  // adds neither an entry nor an error.
  EXPECT_THAT(ids, ElementsAre("HKCU::DupUpper", "HKCU::DupOther"));
}

// The whole text is compared, so a renamed, moved or left-out key fails. Fields never set here
// show their defaults: null for the optional ones, false for the synthetic flag.
TEST(InstalledAppJson, EveryKeyInOrderAbsentValuesAsNull) {
  InstalledApp app;
  app.id = "HKCU::x";
  app.name = "X";
  app.estimated_size_kb = 3;
  app.source = "HKCU";
  app.category = AppCategory::runtime;
  // Set to a real value on purpose: if the encoder ever wrote this field, an extra key would
  // appear in the text below.
  app.key_last_write_unix = 5;  // never sent
  EXPECT_EQ(wire::encode(app),
            "{\"id\":\"HKCU::x\",\"name\":\"X\",\"publisher\":null,\"version\":null,"
            "\"installDate\":null,\"installLocation\":null,\"iconPath\":null,"
            "\"estimatedSizeKb\":3,\"uninstallString\":null,\"quietUninstallString\":null,"
            "\"quietUninstallSynthetic\":false,\"source\":\"HKCU\",\"urlInfoAbout\":null,"
            "\"lastUsedUnix\":null,\"category\":\"runtime\"}");
}

// A Windows Installer command is rebuilt from its program and product code, so other arguments are
// lost: "msiexec /I{x} /I {code}" becomes "msiexec /X{code} /quiet /norestart", with {x} passed
// over because it is no full code. An Inno Setup command keeps its arguments and gets three
// switches appended. The program is put in quotes again where it holds white space.
TEST(SynthesizeQuietUninstall, RecognisesWindowsInstallerAndInnoSetup) {
  const std::string guid = "{1A2B3C4D-0000-1111-2222-333344445555}";
  struct Case {
    const char* label;
    std::string command;
    // No value means the command was not recognised. That differs from an empty text, so a builder
    // that returned "" for blank input would fail the comparison below.
    std::optional<std::string> quiet;
  } cases[] = {
      {"msiexec /I", "MsiExec.exe /I" + guid, "MsiExec.exe /X" + guid + " /quiet /norestart"},
      {"bare msiexec, a brace that opens no code first", "msiexec /I{x} /I " + guid,
       "msiexec /X" + guid + " /quiet /norestart"},
      {"quoted msiexec path with a space", "\"C:\\Windows\\System 32\\msiexec.exe\" /x" + guid,
       "\"C:\\Windows\\System 32\\msiexec.exe\" /X" + guid + " /quiet /norestart"},
      {"msiexec without a code", "MsiExec.exe /I", std::nullopt},
      {"a code one digit short", "MsiExec.exe /I{1A2B3C4D-0000-1111-2222-33334444555}",
       std::nullopt},
      {"unins001 with an argument", "C:\\Apps\\unins001.exe /LOG",
       "C:\\Apps\\unins001.exe /LOG /VERYSILENT /NORESTART /SUPPRESSMSGBOXES"},
      {"unins without digits", "C:\\Apps\\unins.exe", std::nullopt},
      {"uninstall.exe", "C:\\Apps\\uninstall.exe", std::nullopt},
      {"another installer", "\"C:\\Program Files\\App\\setup.exe\" /uninstall", std::nullopt},
      {"a tab in a quoted program is quoted again", "\"C:\\Apps\\Tab\tDir\\unins000.exe\"",
       "\"C:\\Apps\\Tab\tDir\\unins000.exe\" /VERYSILENT /NORESTART /SUPPRESSMSGBOXES"},
      {"only white space", " \t ", std::nullopt},
      {"an empty quoted program", "\"\" /x", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(synthesize_quiet_uninstall(c.command), c.quiet) << c.label;
  }
}

// The rows pin the order of the rules. "vc_redist x64" has a parent and is still a runtime, so the
// runtime markers are tried before the parent; "Acme Reader" matches no marker, so its parent
// makes it a component. The driver marker depends on letter case, as the first two rows show, and
// "Installer" counts at the end of a name but not at its start.
TEST(ClassifyAppCategory, FirstMatchingRuleDecides) {
  struct Case {
    const char* name;
    bool parent;
    AppCategory category;
  } cases[] = {
      {"Windows Driver Package - Intel (e1d) Net", false, AppCategory::driver},
      {"windows driver package - intel", false, AppCategory::app},
      {"Microsoft .NET Runtime - 8.0.1 (x64)", false, AppCategory::runtime},
      {"Java(TM) SE Runtime", false, AppCategory::runtime},
      {"Acme SDK", false, AppCategory::app},  // " sdk " needs a space after it
      {"Acme SDK Addon", false, AppCategory::runtime},
      {"PowerShell 7-x64", false, AppCategory::app},
      {"PowerShell - 7", false, AppCategory::runtime},
      {"Acme Reader", true, AppCategory::component},
      {"vc_redist x64", true, AppCategory::runtime},
      {"Acme Installer", false, AppCategory::component},
      {"Installer of Acme", false, AppCategory::app},
      {"Google Update Helper", false, AppCategory::component},
      {"Acme Paintbrush", false, AppCategory::app},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify_app_category(c.name, c.parent), c.category) << c.name;
  }
}

// Spaces and punctuation vanish without leaving a separator, so "Foo 2.0" and "Foo 20" would both
// become "foo20". The superscript two is kept as a number, while the underscore is dropped.
TEST(NormalizeAppName, KeepsLettersAndDigitsOfEveryScript) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Foo Bar 2.0 (x64)", "foobar20x64"},
      {"Ünïcode Äpp", "ÜnïcodeÄpp"},  // only ASCII letters are lower-cased: "Ä" stays
      {"数据 Tool Ⅻ", "数据toolⅫ"},   // ideographs and the Roman numeral (Nl) stay
      {"x²-y_z!", "x²yz"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_app_name(c.in), c.out) << c.in;
}

TEST(AppNameTokens, LongWordsThatAreNotStopWords) {
  EXPECT_THAT(app_name_tokens("Acme Paintbrush Studio"), ElementsAre("paintbrush", "studio"));
  // ElementsAre() without arguments matches an empty list, so this name yields no token at all.
  EXPECT_THAT(app_name_tokens("Acme Tools Update"), ElementsAre());
  // The hyphen splits words, and both halves are dropped as stop words. "Uninstallers" survives
  // although it contains "installer", so stop words are compared with the whole token. "Über2000"
  // keeps its capital because lower-casing is limited to ASCII.
  EXPECT_THAT(app_name_tokens("Installer-Helper Uninstallers Über2000"),
              ElementsAre("uninstallers", "Über2000"));
}

}  // namespace
}  // namespace corvantix::apps
