// The module catalogue on a stand-in data folder: the built-in folder and its
// extraction, user modules beside and instead of built-in ones, broken manifests,
// applicability conditions and the list the shell keeps.
#include "modules/catalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "modules/catalogue_fixture.h"
#include "modules/module_conditions.h"
#include "modules/module_folders.h"
#include "modules/module_loader.h"

namespace corvantix {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Collects the ids with repeats kept, so the size equals the number of modules and count() can
// show that one id was listed twice. The order of the list is lost here, so tests that care about
// order look at back() of the module list itself.
std::multiset<std::string> ids(const std::vector<Manifest>& modules) {
  std::multiset<std::string> out;
  for (const Manifest& m : modules) out.insert(m.id);
  return out;
}

// Names only the direct subfolders, leaving files out, and sorts them so the result does not
// depend on listing order. A folder that cannot be listed gives the same empty result as one
// without subfolders.
std::vector<std::string> folder_names(const platform::Context& ctx, const std::string& dir) {
  std::vector<std::string> out;
  auto entries = ctx.fs->list_dir(dir);
  if (!entries) return out;
  for (const auto& e : *entries) {
    if (e.info.is_dir) out.push_back(e.name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The full set of shipped module ids, which are also their folder names. A change in its size must
// be carried into the literal totals further down: 13 for the built-in set alone, 14 with one
// extra user module, 16 with three.
const std::set<std::string> kBuiltinIds = {
    "app-caches",  "bluetooth-cleanup", "browser-cleanup",   "cloud-sync-conflicts",
    "dev-caches",  "firewall-cleanup",  "folder-view-cache", "game-caches",
    "large-files", "privacy-traces",    "registry-cleanup",  "system-junk",
    "update-cache"};

// The first call on an empty data folder performs the extraction and returns the folder it wrote
// to. The test then looks at the disk, the marker and the diagnostics before it loads anything.
TEST(BuiltinFolder, AFreshDataFolderGetsTheThirteenModulesAndTheMarker) {
  testing::CatalogueFixture f;
  const std::string dir = builtin_modules_dir(f.ctx(), f.host());
  EXPECT_EQ(dir, f.extracted_dir());
  const auto folders = folder_names(f.ctx(), dir);
  EXPECT_EQ(std::set<std::string>(folders.begin(), folders.end()), kBuiltinIds);
  for (const std::string& id : folders) {
    EXPECT_TRUE(f.ctx().fs->exists(winpath::join_all(dir, id, "manifest.json"))) << id;
  }
  EXPECT_EQ(f.root().read("Local\\Corvantix\\bundled-modules\\.version"), "0.5.1");
  // ElementsAre allows no other line, so this check has to come before load_all_modules, which
  // adds diagnostic lines of its own.
  EXPECT_THAT(f.diagnostics(),
              ElementsAre("[corvantix] extracted 13 embedded built-in modules to " + dir + "\n"));

  // No user module has been written, so the whole list must come from the extracted copy. The
  // module_dir check also ties each folder name to the id inside its manifest.
  const std::vector<Manifest> modules = load_all_modules(f.ctx(), f.host());
  ASSERT_EQ(modules.size(), 13u);
  for (const Manifest& m : modules) {
    EXPECT_TRUE(m.builtin) << m.id;
    EXPECT_EQ(m.module_dir, winpath::join(dir, m.id));
  }
}

// One state of an extracted copy and what the next lookup must do with it. A case that expects no
// new extraction has to give a marker, because the last check of the test then reads the marker's
// content.
struct MarkerCase {
  std::string name;
  std::optional<std::string> marker;  // content of ".version"; none: removed
  bool keep_folder;
  bool extracts_again;
};

class VersionMarker : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(VersionMarker, DecidesWhetherTheCopyIsWrittenAgain) {
  const MarkerCase& c = GetParam();
  testing::CatalogueFixture f;
  // This first call creates a complete copy with a current marker. The steps below change that
  // copy into the state of the case, and the second call is the one under test.
  const std::string dir = builtin_modules_dir(f.ctx(), f.host());
  const std::string marker = f.root().path("Local\\Corvantix\\bundled-modules\\.version");
  // A file that is not part of any module, placed inside the copy. If it is still there after the
  // second call, the copy was reused; a new extraction removes it.
  const std::string sentinel =
      f.root().write("Local\\Corvantix\\bundled-modules\\builtin\\left-over", "x");
  if (c.marker) {
    ASSERT_TRUE(f.ctx().fs->write_file(marker, *c.marker));
  } else {
    ASSERT_TRUE(f.ctx().fs->remove_file(marker));
  }
  // The marker lies beside the builtin folder, not in it, so removing the folder leaves the marker
  // in place. That makes the case of a current marker without a copy possible, and it must extract
  // again. The left-over file goes with the folder.
  if (!c.keep_folder) {
    ASSERT_TRUE(f.ctx().fs->remove_all(dir));
  }
  // Drops the line of the first extraction, so that the count below belongs to the second call
  // alone: one line if it wrote the copy, none if it reused it.
  f.clear_diagnostics();

  EXPECT_EQ(builtin_modules_dir(f.ctx(), f.host()), dir);
  // A copy that is written again is written whole: what lay in the old one is gone.
  EXPECT_EQ(f.ctx().fs->exists(sentinel), !c.extracts_again && c.keep_folder);
  EXPECT_EQ(f.diagnostics().size(), c.extracts_again ? 1u : 0u);
  EXPECT_EQ(f.ctx().fs->exists(winpath::join(dir, "system-junk\\manifest.json")), true);
  // A reused copy keeps its marker byte for byte. With "0.5.1\r\n" the line end is ignored when
  // the version is compared, yet it is still in the file afterwards; an older or removed marker
  // ends up as "0.5.1".
  EXPECT_EQ(f.root().read("Local\\Corvantix\\bundled-modules\\.version"),
            c.extracts_again ? "0.5.1" : *c.marker);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionMarker,
    ::testing::Values(MarkerCase{"Current", "0.5.1", true, false},
                      MarkerCase{"CurrentWithLineEnd", "0.5.1\r\n", true, false},
                      MarkerCase{"Older", "0.4.0", true, true},
                      MarkerCase{"Missing", std::nullopt, true, true},
                      MarkerCase{"CurrentButFolderGone", "0.5.1", false, true}),
    [](const auto& info) { return info.param.name; });

// What is put beside the executable and which path must then be taken as the built-in folder. The
// two paths differ when the lookup settles for the parent folder.
struct BesideCase {
  std::string name;
  std::string created;  // below the executable's folder
  bool as_file;
  std::string expected;  // below the executable's folder
};

class BesideExecutable : public ::testing::TestWithParam<BesideCase> {};

TEST_P(BesideExecutable, IsReadAsTheBuiltInSetAndStopsExtraction) {
  const BesideCase& c = GetParam();
  testing::CatalogueFixture f;
  f.host().executable_dir = f.root().path("app");
  // An empty file at the path is enough for the lookup to choose it, so the test is for existence
  // and not for a folder.
  if (c.as_file) {
    f.root().write("app\\" + c.created, "");
  } else {
    ASSERT_TRUE(f.ctx().fs->create_directories(f.root().path("app\\" + c.created)));
  }
  EXPECT_EQ(builtin_modules_dir(f.ctx(), f.host()), f.root().path("app\\" + c.expected));
  // A set beside the executable ends the lookup before the data folder is touched: no copy, no
  // marker and no diagnostic line.
  EXPECT_FALSE(f.ctx().fs->exists(winpath::join(f.data_dir(), "bundled-modules")));
  EXPECT_THAT(f.diagnostics(), IsEmpty());
}

// The nested path wins when it exists. With only modules\other present, modules\builtin is absent
// but modules exists, so modules itself is returned.
INSTANTIATE_TEST_SUITE_P(
    Cases, BesideExecutable,
    ::testing::Values(BesideCase{"NestedFolder", "modules\\builtin", false, "modules\\builtin"},
                      BesideCase{"NestedFile", "modules\\builtin", true, "modules\\builtin"},
                      BesideCase{"ModulesOnly", "modules\\other", false, "modules"}),
    [](const auto& info) { return info.param.name; });

// Naming an executable folder does not turn extraction off by itself. Nothing was created under
// app, so the lookup goes on to the data folder.
TEST(BuiltinFolder, AnExecutableFolderWithoutModulesStillExtracts) {
  testing::CatalogueFixture f;
  f.host().executable_dir = f.root().path("app");
  EXPECT_EQ(builtin_modules_dir(f.ctx(), f.host()), f.extracted_dir());
}

// A failed extraction is reported but does not stop the lookup, which returns a path below
// current_dir without needing that folder to exist. Loading from there gives an empty list and not
// an error.
TEST(BuiltinFolder, AFailedExtractionFallsBackBelowTheCurrentDirectory) {
  testing::CatalogueFixture f;
  f.host().current_dir = f.root().path("cwd");
  // A file where the folder of the copy has to go.
  f.root().write("Local\\Corvantix\\bundled-modules", "not a folder");
  EXPECT_EQ(builtin_modules_dir(f.ctx(), f.host()), f.root().path("cwd\\modules\\builtin"));
  // The lines are copied before load_all_modules runs, so the single entry belongs to the one
  // failed attempt. Only the start and the final line end are compared, because the reason in
  // between comes from the system.
  const auto lines = f.diagnostics();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0],
              ::testing::StartsWith("[corvantix] failed to create " + f.extracted_dir() + ": "));
  EXPECT_EQ(lines[0].back(), '\n');
  EXPECT_EQ(load_all_modules(f.ctx(), f.host()).size(), 0u);
}

// With no local application-data folder there is nowhere to extract to, so no attempt is made and
// nothing is reported. The built-in path starts from "." until current_dir is set. The user path
// takes no host, so it stays relative to "." even after current_dir becomes C:\work.
TEST(BuiltinFolder, WithoutTheKnownFolderBothFoldersAreRelative) {
  testing::CatalogueFixture f;
  f.ctx().folders =
      std::make_unique<testing::FixedFolders>(std::map<platform::KnownFolder, std::string>{});
  EXPECT_EQ(builtin_modules_dir(f.ctx(), f.host()), ".\\modules\\builtin");
  f.host().current_dir = "C:\\work";
  EXPECT_EQ(builtin_modules_dir(f.ctx(), f.host()), "C:\\work\\modules\\builtin");
  EXPECT_EQ(user_modules_dir(f.ctx()), ".\\Corvantix\\modules");
  EXPECT_THAT(f.diagnostics(), IsEmpty());
}

// Replacement goes by the id in the manifest, not by the folder, which is called mine here. One
// built-in module drops out and one user module is appended, so the total stays 13 - 1 + 1 = 13.
// The builtin flag follows the folder a module was found in, whatever its manifest claims.
TEST(Catalogue, AUserModuleWithABuiltInIdReplacesItAndComesLast) {
  testing::CatalogueFixture f;
  const std::string path = f.write_user("mine\\manifest.json",
                                        testing::module_fixture("user-system-junk/manifest.json"));
  const std::vector<Manifest> modules = load_all_modules(f.ctx(), f.host());
  ASSERT_EQ(modules.size(), 13u);
  EXPECT_EQ(ids(modules).count("system-junk"), 1u);
  const Manifest& last = modules.back();
  EXPECT_EQ(last.id, "system-junk");
  EXPECT_EQ(last.name, "My System Junk");
  EXPECT_FALSE(last.builtin);  // the file says true
  EXPECT_EQ(last.module_dir, f.user_dir() + "\\mine");
  EXPECT_THAT(f.diagnostics(), Contains("[corvantix] loaded module system-junk (" + path + ")\n"));
}

// Ids are compared with letter case, so System-Junk does not replace system-junk. User modules
// replace built-in ones but not each other, so both copies of twice stay: 13 + 3 = 16.
TEST(Catalogue, IdsThatDifferInLetterCaseOrRepeatInUserFoldersAreAllListed) {
  testing::CatalogueFixture f;
  f.write_user("a\\manifest.json", testing::minimal_manifest("System-Junk"));
  f.write_user("b\\manifest.json", testing::minimal_manifest("twice"));
  f.write_user("c\\manifest.json", testing::minimal_manifest("twice"));
  const auto all = ids(load_all_modules(f.ctx(), f.host()));
  EXPECT_EQ(all.size(), 16u);
  EXPECT_EQ(all.count("system-junk"), 1u);
  EXPECT_EQ(all.count("System-Junk"), 1u);
  EXPECT_EQ(all.count("twice"), 2u);
}

// One bad manifest costs only its own module: 13 built-in ones plus fine make 14. The line and
// column in the message point into the fixture file, so editing that file's layout changes the
// expected text.
TEST(Catalogue, ABrokenUserManifestIsReportedWithItsPositionAndTheOthersLoad) {
  testing::CatalogueFixture f;
  const std::string broken =
      f.write_user("old-logs\\manifest.json", testing::module_fixture("broken-type/manifest.json"));
  f.write_user("fine\\manifest.json", testing::minimal_manifest("fine"));
  const auto all = ids(load_all_modules(f.ctx(), f.host()));
  EXPECT_EQ(all.size(), 14u);
  EXPECT_EQ(all.count("fine"), 1u);
  EXPECT_EQ(all.count("old-logs"), 0u);
  EXPECT_THAT(f.diagnostics(),
              Contains("[corvantix] failed to load manifest " + broken +
                       ": invalid type: string \"thirty\", expected u32 at line 7 column 29\n"));
}

// A manifest that cannot be used and the reason expected after its path in the diagnostic line.
struct BadFile {
  std::string name;
  std::string content;
  std::string message;
};

class UnreadableManifest : public ::testing::TestWithParam<BadFile> {};

// Calls the folder loader directly, without the built-in set, so the log can be compared whole:
// one line for the start of the walk and one for the rejected file.
TEST_P(UnreadableManifest, IsSkippedWithItsReason) {
  testing::CatalogueFixture f;
  const std::string path = f.write_user("bad\\manifest.json", GetParam().content);
  EXPECT_THAT(load_modules_from_dir(f.ctx(), f.host(), f.user_dir(), false), IsEmpty());
  EXPECT_THAT(f.diagnostics(), ElementsAre("[corvantix] scanning modules in " + f.user_dir() + "\n",
                                           "[corvantix] failed to load manifest " + path + ": " +
                                               GetParam().message + "\n"));
}

// Invalid UTF-8 is reported without a position: \xC3 opens a two-byte sequence and \x28 cannot
// continue it. A byte order mark is not skipped and fails at the first column. The missing engine
// is noticed at the closing brace, the 21st character of that text.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableManifest,
    ::testing::Values(BadFile{"InvalidUtf8",
                              testing::minimal_manifest("x", "\"note\":\"\xC3\x28\""),
                              "stream did not contain valid UTF-8"},
                      BadFile{"ByteOrderMark", "\xEF\xBB\xBF" + testing::minimal_manifest("x"),
                              "expected value at line 1 column 1"},
                      BadFile{"TrailingText", testing::minimal_manifest("x") + "\n{}",
                              "trailing characters at line 2 column 1"},
                      BadFile{"MissingEngine", R"({"id":"x","name":"X"})",
                              "missing field `engine` at line 1 column 21"}),
    [](const auto& info) { return info.param.name; });

// The walked folder itself counts as the first level, so a\b is the third and the manifest in
// a\b\c is not reached. File names must match exactly, including letter case, which leaves out
// both files in d. The last argument is passed on as the builtin flag of the modules found.
TEST(ModuleFolderWalk, LooksThreeLevelsDeepForExactlyNamedFiles) {
  testing::CatalogueFixture f;
  f.write_user("manifest.json", testing::minimal_manifest("top"));
  f.write_user("a\\manifest.json", testing::minimal_manifest("one"));
  f.write_user("a\\b\\manifest.json", testing::minimal_manifest("two"));
  f.write_user("a\\b\\c\\manifest.json", testing::minimal_manifest("three"));
  f.write_user("d\\Manifest.json", testing::minimal_manifest("letter-case"));
  f.write_user("d\\manifest.json.bak", testing::minimal_manifest("other-name"));
  const auto modules = load_modules_from_dir(f.ctx(), f.host(), f.user_dir(), true);
  EXPECT_THAT(ids(modules), UnorderedElementsAre("top", "one", "two"));
  for (const Manifest& m : modules) EXPECT_TRUE(m.builtin);
}

// A missing folder takes the place of the usual scanning line with a line of its own, and the
// result is an empty list, as for a folder without manifests.
TEST(ModuleFolderWalk, AMissingFolderGivesNothingAndSaysSo) {
  testing::CatalogueFixture f;
  EXPECT_THAT(load_modules_from_dir(f.ctx(), f.host(), f.user_dir(), false), IsEmpty());
  EXPECT_THAT(f.diagnostics(),
              ElementsAre("[corvantix] modules dir not found: " + f.user_dir() + "\n"));
}

// Answers every tasklist run with one recorded output (or a start failure).
class TasklistLauncher final : public platform::ProcessLauncher {
 public:
  explicit TasklistLauncher(Result<std::string> out) : out_(std::move(out)) {}
  // Records the request before answering, so a run that ends in the start failure is counted as
  // well. The method is const, which is why the list of runs is mutable.
  Result<platform::ProcessOutput> run(const platform::ProcessSpec& spec) const override {
    runs_.push_back(spec);
    if (!out_) return make_error(out_.error());
    return platform::ProcessOutput{1, *out_, {}};
  }
  Result<std::unique_ptr<platform::ChildProcess>> start(const platform::ProcessSpec&,
                                                        platform::LineHandler,
                                                        platform::LineHandler) const override {
    return make_error("not used");
  }
  Result<std::uint32_t> spawn_detached(const platform::ProcessSpec&) const override {
    return make_error("not used");
  }
  bool kill_tree(std::uint32_t) const override { return false; }
  std::optional<std::string> find_in_path(const std::string&) const override { return {}; }
  std::string system_program(const std::string& name) const override {
    return "C:\\Windows\\System32\\" + name;
  }
  // Public so that a test can keep a pointer to it after the launcher has been moved into the
  // context.
  mutable std::vector<platform::ProcessSpec> runs_;

 private:
  Result<std::string> out_;
};

Manifest with_when(WhenSpec when) {
  Manifest m;
  m.id = "conditional";
  m.when = std::move(when);
  return m;
}

// A key as a manifest would write it, whether the condition holds, and the hive and sub key the
// probe must receive. Without the last part the probe must not be called at all.
struct RegistryCase {
  std::string key;
  bool holds;
  std::optional<std::pair<std::string, std::string>> opened;  // what the probe was asked
};

class RegistryCondition : public ::testing::TestWithParam<RegistryCase> {};

TEST_P(RegistryCondition, NamesAHiveAndOpensTheSubKey) {
  testing::CatalogueFixture f;
  std::vector<std::pair<std::string, std::string>> asked;
  // Stands in for the registry: it notes each question and refuses just one sub key, so a false
  // result for another key comes from parsing the key and not from the probe.
  f.host().registry_key_opens = [&](std::string_view hive, std::string_view sub_key) {
    asked.emplace_back(hive, sub_key);
    return sub_key != "Software\\Missing";
  };
  WhenSpec when;
  when.registry_key = GetParam().key;
  EXPECT_EQ(evaluate_when(f.ctx(), f.host(), with_when(when)), GetParam().holds);
  if (GetParam().opened) {
    EXPECT_THAT(asked, ElementsAre(*GetParam().opened));
  } else {
    EXPECT_THAT(asked, IsEmpty());
  }
}

// A hive alone holds without a probe, with or without a trailing backslash. Hive names are
// trimmed, matched in either letter case and shortened, so HKEY_CURRENT_USER is asked for as HKCU.
// Extra backslashes before the sub key are dropped, but the space at the end of "Software\x " is
// kept. A key that does not begin with a known hive fails unasked.
INSTANTIATE_TEST_SUITE_P(Keys, RegistryCondition,
                         ::testing::Values(RegistryCase{"HKCU", true, std::nullopt},
                                           RegistryCase{"HKEY_USERS\\", true, std::nullopt},
                                           RegistryCase{"hklm\\Software\\Corvantix", true,
                                                        std::pair{"HKLM", "Software\\Corvantix"}},
                                           RegistryCase{" HKEY_CURRENT_USER \\\\Software\\x ", true,
                                                        std::pair{"HKCU", "Software\\x "}},
                                           RegistryCase{"HKCC\\Software\\Missing", false,
                                                        std::pair{"HKCC", "Software\\Missing"}},
                                           RegistryCase{"\\HKCU\\Software", false, std::nullopt},
                                           RegistryCase{"Software\\Microsoft", false, std::nullopt},
                                           RegistryCase{"", false, std::nullopt}));

// The host's probe is left at its default here. A sub key that cannot be looked up counts as
// absent, so the module is not offered.
TEST(RegistryCondition, WithoutARegistryEveryNamedKeyFails) {
  testing::CatalogueFixture f;
  WhenSpec when;
  when.registry_key = "HKCU\\Software";
  EXPECT_FALSE(evaluate_when(f.ctx(), f.host(), with_when(when)));
}

// A process name from a manifest, the recorded tasklist result, the image name that must be asked
// for and the expected outcome.
struct ProcessCase {
  std::string name;
  Result<std::string> output;
  std::string image;
  bool holds;
};

class ProcessCondition : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(ProcessCondition, AsksTasklistForTheImageName) {
  testing::CatalogueFixture f;
  auto launcher = std::make_unique<TasklistLauncher>(GetParam().output);
  // Taken before the launcher moves into the context. The move hands over ownership but leaves the
  // object where it is, so the pointer stays valid while the context keeps this launcher.
  auto* runs = &launcher->runs_;
  f.ctx().processes = std::move(launcher);
  WhenSpec when;
  when.process_running = GetParam().name;
  EXPECT_EQ(evaluate_when(f.ctx(), f.host(), with_when(when)), GetParam().holds);
  ASSERT_EQ(runs->size(), 1u);
  EXPECT_EQ((*runs)[0].program, "C:\\Windows\\System32\\tasklist.exe");
  EXPECT_THAT((*runs)[0].args,
              ElementsAre("/FI", "IMAGENAME eq " + GetParam().image, "/NH", "/FO", "CSV"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, ProcessCondition,
    ::testing::Values(
        ProcessCase{"Steam",
                    std::string("\"steam.exe\",\"1234\",\"Console\",\"1\",\"80,000 K\"\r\n"),
                    "steam.exe", true},
        ProcessCase{"STEAM.EXE.exe", std::string("\"Steam.exe\",\"1234\"\r\n"), "steam.exe", true},
        ProcessCase{
            "Steam.exe",
            std::string("INFO: No tasks are running which match the specified criteria.\r\n"),
            "steam.exe", false},
        ProcessCase{"steam", Result<std::string>(make_error("cannot start")), "steam.exe", false}));

TEST(Conditions, AreTestedInOrderAndTheFirstFailureDecides) {
  testing::CatalogueFixture f;
  auto launcher = std::make_unique<TasklistLauncher>(std::string("steam.exe"));
  auto* runs = &launcher->runs_;
  f.ctx().processes = std::move(launcher);
  f.ctx().env = std::make_unique<testing::ExactEnvironment>(
      std::map<std::string, std::string>{{"PLACE", f.root().dir()}});
  f.root().write("here\\file.txt", "x");

  // Both conditions hold at first, which needs the variable in the path to be expanded and costs
  // one tasklist run. The path is then changed to a missing one: it is tested before the process,
  // so the count of runs must stay at one.
  WhenSpec when;
  when.path_exists = "%PLACE%\\here\\file.txt";
  when.process_running = "steam";
  EXPECT_TRUE(evaluate_when(f.ctx(), f.host(), with_when(when)));
  EXPECT_EQ(runs->size(), 1u);

  when.path_exists = "%PLACE%\\not-here";
  EXPECT_FALSE(evaluate_when(f.ctx(), f.host(), with_when(when)));
  EXPECT_EQ(runs->size(), 1u);  // tasklist was not asked again

  // An empty set of conditions and a manifest without any are treated alike: the module applies.
  EXPECT_TRUE(evaluate_when(f.ctx(), f.host(), with_when(WhenSpec{})));
  EXPECT_TRUE(evaluate_when(f.ctx(), f.host(), Manifest{}));
}

// Replacement happens before conditions are tested. The user's system-junk first displaces the
// built-in one and is then dropped itself, so neither is listed: 12 built-in modules plus kept
// make 13.
TEST(Catalogue, ModulesWhoseConditionFailsAreLeftOutEvenWhenTheyReplaceABuiltIn) {
  testing::CatalogueFixture f;
  f.write_user(
      "junk\\manifest.json",
      testing::minimal_manifest("system-junk", R"("when":{"pathExists":"C:\\nowhere\\at-all"})"));
  f.write_user("kept\\manifest.json", testing::minimal_manifest("kept", R"("when":{})"));
  const auto all = ids(load_all_modules(f.ctx(), f.host()));
  EXPECT_EQ(all.size(), 13u);
  EXPECT_EQ(all.count("system-junk"), 0u);
  EXPECT_EQ(all.count("kept"), 1u);
}

// The defaults are worked out at the time of the call and are not stored in the manifest, whose
// own list stays empty. A PowerShell module without actions gets none of them.
TEST(ModuleActions, OwnActionsElseTheDefaultsExceptForPowerShell) {
  Manifest own;
  own.actions = {{"purge", "Purge", std::nullopt, CleanLevel::safe}};
  EXPECT_EQ(module_actions(own), own.actions);

  Manifest plain;
  const auto defaults = module_actions(plain);
  ASSERT_EQ(defaults.size(), 2u);
  EXPECT_EQ(defaults[0],
            (ModuleAction{"scan", "Scan only", "Report items but do not delete anything.",
                          CleanLevel::off}));
  EXPECT_EQ(defaults[1], (ModuleAction{"clean-all", "Clean all returned items",
                                       "Recycle every item the scan returned.", CleanLevel::all}));
  EXPECT_TRUE(plain.actions.empty());

  Manifest script;
  script.engine = EngineKind::powershell;
  EXPECT_THAT(module_actions(script), IsEmpty());
}

// The new module is written between two listings. The second listing still gives 13 because the
// kept list is not empty; only the refresh reads the folders again, and it must store the same
// list that it returns.
TEST(CatalogueState, ListingLoadsOnlyAnEmptyListWhileRefreshingAlwaysReloads) {
  testing::CatalogueFixture f;
  ManifestList manifests;
  EXPECT_EQ(list_modules(manifests, f.ctx(), f.host()).size(), 13u);
  f.write_user("later\\manifest.json", testing::minimal_manifest("later"));
  EXPECT_EQ(list_modules(manifests, f.ctx(), f.host()).size(), 13u);
  const auto refreshed = refresh_modules(manifests, f.ctx(), f.host());
  ASSERT_EQ(refreshed.size(), 14u);
  EXPECT_EQ(refreshed.back().id, "later");
  EXPECT_EQ(manifests.snapshot(), refreshed);
}

}  // namespace
}  // namespace corvantix
