// Language folders of a planted System32 with the language values in the registry (the
// emulated one on Linux, the Wine prefix's under Wine), the removal's refusals in their
// order, the script's exit codes through a fake PowerShell, and the elevated hand-off.
#include "disk/language_packs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/elevated_handlers.h"
#include "common/fake_ports.h"
#include "disk/disk_tree.h"
#include "elevated/task_validation.h"
#include "elevated/worker.h"
#include "support/fake_powershell.h"
#include "wire/writer.h"

namespace corvantix::disk {
namespace {

using platform::RegistryHive;

// Exercises the listing and removal of language folders from their small parsing rules up to the
// elevated worker. The fixture plants folders below a temporary System32, points SystemRoot there
// and puts language values in the registry, and the listing joins the two into one report. Removal
// goes through the fixture's ports: it is refused, runs a PowerShell script, or hands a task to a
// worker callback. The tests swap the script's and the worker's answers and compare the results.
// Registry values are saved and cleared before each test and put back after it, since the registry
// may outlive the test.
constexpr std::string_view kDesktop = "Control Panel\\Desktop";
constexpr std::string_view kInternational = "Control Panel\\International";
constexpr std::string_view kNls = "SYSTEM\\CurrentControlSet\\Control\\Nls\\Language";

TEST(LocaleCode, FirstPartLowerCaseLettersThenShortLetterOrDigitParts) {
  // The first part takes two or three lower-case letters, so "ras" passes while "e" and "catroot"
  // do not. Later parts hold at most eight characters, and the whole at most 32: the row ending in
  // "-dd" is exactly 32 long and passes, the one ending in "-ddd" is 33 and fails although each
  // part is short enough.
  const struct {
    const char* code;
    bool valid;
  } cases[] = {
      {"en", true},
      {"en-US", true},
      {"zh-Hant", true},
      {"qps-Latn-x-sh", true},
      {"ras", true},
      {"de-DE-1996", true},
      {"EN-us", false},
      {"english", false},
      {"en-", false},
      {"e", false},
      {"0409", false},
      {"catroot", false},
      {"en--US", false},
      {"en-US_x", false},
      {"en-abcdefghi", false},
      {"", false},
      {"en-aaaaaaaa-bbbbbbbb-cccccccc", true},
      {"en-aaaaaaaa-bbbbbbbb-ccccccccc", false},
      {"en-aaaaaaaa-bbbbbbbb-cccccccc-dd", true},
      {"en-aaaaaaaa-bbbbbbbb-cccccccc-ddd", false},
  };
  for (const auto& c : cases) EXPECT_EQ(elevated::is_locale_code(c.code), c.valid) << c.code;
}

TEST(LanguageListValue, MultiStringsAndStringsFromUtf16AnOddLengthOrOtherTypeUnreadable) {
  using platform::RegistryValue;
  // The empty entry does not come back, and it does not cut off the "en-US" behind it.
  EXPECT_EQ(language_list_value(platform::registry_multi_text_value("v", {"de-DE", "", "en-US"})),
            (std::vector<std::string>{"de-DE", "en-US"}));
  EXPECT_EQ(language_list_value(platform::registry_text_value("v", "fr-FR")),
            (std::vector<std::string>{"fr-FR"}));
  // An unpaired surrogate becomes U+FFFD.
  EXPECT_EQ(language_list_value(RegistryValue{"v", platform::reg_type::multi_sz,
                                              std::string("a\0\x00\xD8\0\0", 6)}),
            (std::vector<std::string>{"a\xEF\xBF\xBD"}));
  EXPECT_EQ(language_list_value(RegistryValue{"v", platform::reg_type::multi_sz, "a\0b"}),
            std::nullopt);
  // An unreadable value gives nullopt, which a caller can tell apart from a list without names.
  EXPECT_EQ(language_list_value(platform::registry_number_value("v", 7)), std::nullopt);
}

TEST(InstallLanguage, AHexadecimalLcidStandsForItsLocaleName) {
  // The digits are read in base 16, so "0407" is 1031, the identifier of German (Germany). A value
  // that is already a locale name passes through unchanged.
  EXPECT_EQ(install_language_locale("0407"), "de-DE");
  EXPECT_EQ(install_language_locale("0409"), "en-US");
  EXPECT_EQ(install_language_locale("fr-FR"), "fr-FR");
}

// Holds the state each test shares with its helpers: the temporary root, the registry, the fake
// PowerShell and the worker's answer. The worker callback counts its runs, so a test can also
// prove that no hand-off took place.
class LanguagePacks : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    registry_ = platform::make_system_registry();
#else
    registry_ = platform::linux_standin::make_registry(root_.host_root());
#endif
    system32_ = root_.path("Windows\\System32");
    // SystemRoot leads into the temporary root, so the code under test finds the planted System32
    // instead of the machine's own.
    root_.ctx().env = std::make_unique<testing::ExactEnvironment>(
        std::map<std::string, std::string>{{"SystemRoot", root_.path("Windows")}});
    // Three keys are enough for the four slots, as both PreferredUILanguages values share the
    // Desktop key.
    for (auto [hive, key] : {std::pair{RegistryHive::current_user, kDesktop},
                             std::pair{RegistryHive::current_user, kInternational},
                             std::pair{RegistryHive::local_machine, kNls}}) {
      ASSERT_TRUE(registry_->create_key(hive, key));
    }
    // The Wine prefix's own values come back after the test.
    for (const Slot& slot : slots()) {
      auto key = registry_->open_key(slot.hive, slot.key);
      if (!key) continue;
      auto value = (*key)->value(slot.name);
      // The outer check is for a failed read, the inner one for a value that does not exist. Only
      // values that were there are saved, so the others stay absent after the test.
      if (value && *value) saved_.push_back({slot, std::move(**value)});
    }
    // Has to come after the saving loop, which would otherwise find nothing to keep.
    clear_values();
  }
  void TearDown() override {
    // Clearing first also removes values the test added to slots that were empty before; writing
    // the saved ones back alone would leave those behind.
    clear_values();
    for (const auto& [slot, value] : saved_) (void)registry_->set_value(slot.hive, slot.key, value);
    if (powershell_) powershell_.reset();
  }
  struct Slot {
    RegistryHive hive;
    std::string_view key;
    const char* name;
  };
  // Saving, clearing and restoring all go by this list, so a test that sets another registry value
  // must add it here or the value leaks into later tests.
  static std::vector<Slot> slots() {
    return {{RegistryHive::current_user, kDesktop, "PreferredUILanguages"},
            {RegistryHive::current_user, kDesktop, "PreferredUILanguagesPending"},
            {RegistryHive::current_user, kInternational, "LocaleName"},
            {RegistryHive::local_machine, kNls, "InstallLanguage"}};
  }
  void clear_values() {
    for (const Slot& slot : slots()) (void)registry_->delete_value(slot.hive, slot.key, slot.name);
  }
  std::vector<std::pair<Slot, platform::RegistryValue>> saved_;
  void set(RegistryHive hive, std::string_view key, const platform::RegistryValue& value) {
    ASSERT_TRUE(registry_->set_value(hive, key, value));
  }
  void plant(const std::vector<std::string>& rows) { testing::plant_tree(root_, system32_, rows); }

  // Runs a removal with a fixed answer to the elevation question. The callback looks up
  // worker_answer_ when it is called, so a test may replace the answer between two removals.
  LanguageRemoveResult remove(std::string_view code, bool elevated = true) {
    const LanguagePorts ports{root_.ctx(), *registry_, [elevated] { return elevated; },
                              [this](std::vector<elevated::ElevatedTask> tasks) {
                                ++worker_runs_;
                                return worker_answer_(std::move(tasks));
                              }};
    return remove_language_pack(ports, code);
  }
  // Returns false where the fake cannot take PowerShell's place; tests that need the script then
  // skip themselves.
  bool fake_powershell() {
    powershell_ = std::make_unique<testing::FakePowerShell>(root_);
    return powershell_->installed();
  }

  testing::TempRoot root_;
  std::unique_ptr<platform::Registry> registry_;
  std::string system32_;
  std::unique_ptr<testing::FakePowerShell> powershell_;
  // The default answer has neither results nor an error, which a removal reports as "Empty
  // elevated result".
  std::function<elevated::ElevatedRunResult(std::vector<elevated::ElevatedTask>)> worker_answer_ =
      [](std::vector<elevated::ElevatedTask>) { return elevated::ElevatedRunResult{}; };
  int worker_runs_ = 0;
};

TEST_F(LanguagePacks, ListsLocaleFoldersSortedActiveFirstWithTheirSizes) {
  // "catroot" and "0409" are folders whose names fail the locale rule, and "loose.dll" is a file,
  // so none of them may appear. "ras" passes the rule by its shape and is listed.
  std::vector<std::string> rows = {"ras/rasapi.dll.mui=30",
                                   "catroot/x=5",
                                   "0409/x=5",
                                   "en-us/a.mui=100",
                                   "en-us/sub/b.mui=50",
                                   "de-DE/c.mui=10",
                                   "fr-FR/d.mui=400",
                                   "fr-FR/e.mui=1",
                                   "xx-YY/f=7",
                                   "loose.dll=9"};
  plant(rows);
#ifndef _WIN32
  // Windows names ignore case (and so does the stand-in's lookup), so only the host can
  // put both spellings side by side.
  const std::filesystem::path upper = testing::host_path(root_, system32_ + "\\EN-US");
  // This second spelling must not become an entry of its own or add its five bytes: "en-us" stays
  // at 100 + 50 = 150 bytes in two files.
  std::filesystem::create_directories(upper);
  std::ofstream(upper / "x") << "12345";
#endif
  set(RegistryHive::current_user, kDesktop,
      platform::registry_multi_text_value("PreferredUILanguages", {"de-DE"}));
  set(RegistryHive::current_user, kInternational,
      platform::registry_text_value("LocaleName", "en-GB"));
  set(RegistryHive::local_machine, kNls, platform::registry_text_value("InstallLanguage", "0409"));

  const LanguageFilesReport report = list_language_packs(root_.ctx(), *registry_);

  struct Row {
    const char* code;
    const char* display;
    std::uint64_t size, files;
    bool active, system_default;
  };
  // The active language leads despite its 10 bytes, and the rest follow by falling size: 401, 150,
  // 30, 7. Codes without a known language name show the code itself.
  const Row expected[] = {
      {"de-DE", "German (Germany)", 10, 1, true, false},
      {"fr-FR", "French (France)", 401, 2, false, false},
      {"en-us", "English (United States)", 150, 2, false, true},
      {"ras", "ras", 30, 1, false, false},
      {"xx-YY", "xx-YY", 7, 1, false, false},
  };
  // Stops the test on a wrong count, since the loop indexes both lists by the same position.
  ASSERT_EQ(report.entries.size(), std::size(expected)) << wire::encode(report);
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const LanguagePack& pack = report.entries[i];
    const Row& row = expected[i];
    EXPECT_EQ(pack.code, row.code);
    EXPECT_EQ(pack.display_name, row.display);
    EXPECT_EQ(pack.dir_path, system32_ + "\\" + row.code);
    EXPECT_EQ(pack.size_bytes, row.size) << row.code;
    EXPECT_EQ(pack.file_count, row.files) << row.code;
    EXPECT_EQ(pack.active, row.active) << row.code;
    EXPECT_EQ(pack.system_default, row.system_default) << row.code;
  }
  // The codes as the entries spell them, never the raw LCID.
  EXPECT_EQ(report.active_codes, (std::vector<std::string>{"de-DE", "en-GB"}));
  // The name comes from the LCID 0409, yet the folder "en-us" above carries the default flag, so
  // the two are matched without regard to letter case.
  EXPECT_EQ(report.system_default, "en-US");
  EXPECT_EQ(report.total_bytes, 598u);
  // Idle bytes leave out the active and the default language: 598 - 10 - 150 = 438.
  EXPECT_EQ(report.idle_bytes, 438u);
}

TEST_F(LanguagePacks, WithoutASystem32TheReportIsEmptyWhateverTheRegistryHolds) {
  set(RegistryHive::current_user, kDesktop,
      platform::registry_multi_text_value("PreferredUILanguages", {"de-DE"}));
  set(RegistryHive::local_machine, kNls, platform::registry_text_value("InstallLanguage", "0407"));
  // Nothing is planted here, so the folder is missing, and even the install language set above is
  // reported as null.
  EXPECT_EQ(wire::encode(list_language_packs(root_.ctx(), *registry_)),
            R"({"entries":[],"activeCodes":[],"systemDefault":null,"totalBytes":0,"idleBytes":0})");
}

#ifndef _WIN32
TEST_F(LanguagePacks, ALinkedFolderIsNotAnInstalledLanguage) {
  plant({"de-DE/c.mui=10"});
  // "ja-JP" is a valid code and its target holds a file, so being a link is the only thing that
  // keeps it out.
  std::filesystem::create_directory_symlink(testing::host_path(root_, system32_ + "\\de-DE"),
                                            testing::host_path(root_, system32_ + "\\ja-JP"));
  const LanguageFilesReport report = list_language_packs(root_.ctx(), *registry_);
  ASSERT_EQ(report.entries.size(), 1u);
  EXPECT_EQ(report.entries[0].code, "de-DE");
}
#endif

TEST_F(LanguagePacks, RemovalRefusesInTheFixedOrder) {
  struct Case {
    const char* rule;
    std::vector<std::string> folders;
    std::vector<std::string> preferred;
    std::optional<std::string> install;
    const char* code;
    const char* message;
  };
  // Several rows break more than one rule, and the message shows which is checked first. "de-DE"
  // in the fourth row is both active and alone, and the active rule answers. In the last row 0409
  // stands for en-US, so neither the active nor the default rule applies and only the count of
  // languages is left.
  const Case cases[] = {
      {"the code rule comes first",
       {"de-DE/x=1"},
       {},
       std::nullopt,
       "DE-de",
       "Not a valid BCP-47 locale code"},
      {"nothing listed", {}, {}, std::nullopt, "de-DE", "Could not read installed languages"},
      {"no such folder",
       {"de-DE/x=1", "fr-FR/x=1"},
       {},
       std::nullopt,
       "it-IT",
       "Language is not installed (or not visible to this account)"},
      {"active beats only-one",
       {"de-DE/x=1"},
       {"de-DE"},
       std::nullopt,
       "de-DE",
       "Refusing to remove the active UI language"},
      {"the install LCID names the language",
       {"de-DE/x=1", "fr-FR/x=1"},
       {},
       "0407",
       "de-de",
       "Refusing to remove the system default language"},
      {"the only language, neither active nor default",
       {"de-DE/x=1"},
       {},
       "0409",
       "de-DE",
       "Refusing to remove the only installed language"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    std::error_code ignored;
    // All rows share one fixture, so folders and values of the row before must go, or they would
    // decide this row's answer. The error code keeps a failed removal from throwing.
    std::filesystem::remove_all(testing::host_path(root_, system32_), ignored);
    clear_values();
    if (!c.folders.empty()) plant(c.folders);
    if (!c.preferred.empty()) {
      set(RegistryHive::current_user, kDesktop,
          platform::registry_multi_text_value("PreferredUILanguages", c.preferred));
    }
    if (c.install) {
      set(RegistryHive::local_machine, kNls,
          platform::registry_text_value("InstallLanguage", *c.install));
    }
    // Not elevated on purpose: a removal that slipped past the rules would reach the worker and
    // raise the count checked after the loop.
    const LanguageRemoveResult result = remove(c.code, false);
    EXPECT_EQ(result.code, c.code);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, c.message);
  }
  EXPECT_EQ(worker_runs_, 0);
}

TEST_F(LanguagePacks, TheScriptsExitCodeDecidesTheAnswer) {
  if (!fake_powershell()) GTEST_SKIP() << "it would replace the system's own PowerShell";
  plant({"de-DE/x=1", "fr-FR/x=1"});
  struct Case {
    const char* recording;
    bool ok;
    const char* message;
  };
  // Exit 0 means success, with the script's output as the message or a default sentence when there
  // is none. Exit 2 gives fixed advice in place of the output. For other codes the output comes
  // first, then the trimmed error stream, and the bare exit code when both are empty.
  const Case cases[] = {
      {"#exit 0", true, "Removed language pack fr-FR"},
      {"REMOVED:Language.Basic~~~fr-FR~0.0.1.0\n#exit 0", true,
       "REMOVED:Language.Basic~~~fr-FR~0.0.1.0"},
      {"NO_CAPS\n#exit 2", false,
       "No removable language capability found for 'fr-FR'. The language may have been "
       "installed via legacy tools - use Settings \xE2\x86\x92 Time & Language to remove it."},
      {"FAILED:Language.Basic~~~fr-FR~0.0.1.0: Access is denied.\n#stderr ignored\n#exit 3", false,
       "FAILED:Language.Basic~~~fr-FR~0.0.1.0: Access is denied."},
      {"#stderr  Remove-WindowsCapability failed \n#exit 3", false,
       "Remove-WindowsCapability failed"},
      {"#exit 5", false, "PowerShell exited with code 5"},
  };
  int turn = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recording);
    // Each recording gets its own letter, from "a" for the first row to "f" for the sixth.
    powershell_->answer(std::string(1, static_cast<char>('a' + turn++)), c.recording);
    // The blanks around the code are trimmed before it is checked, and the result carries the
    // trimmed form.
    const LanguageRemoveResult result = remove("  fr-FR\t");
    EXPECT_EQ(result, (LanguageRemoveResult{"fr-FR", c.ok, c.message}));
  }
  const std::vector<std::string> scripts = powershell_->scripts();
  ASSERT_FALSE(scripts.empty());
  EXPECT_NE(scripts[0].find("$code = 'fr-FR'"), std::string::npos) << scripts[0];
  EXPECT_NE(scripts[0].find("-like \"Language.*~~~$code~*\""), std::string::npos);
}

TEST_F(LanguagePacks, WithoutPowerShellTheRemovalSaysItCouldNotStart) {
#ifdef _WIN32
  GTEST_SKIP() << "the system's own PowerShell may be there";
#endif
  // Calls the script step directly, past the refusal rules, so no folders need planting.
  const elevated::ElevatedResult result = remove_language_capability(root_.ctx(), "fr-FR");
  EXPECT_FALSE(result.ok);
  // Only the start is compared, because the rest is the system's own wording.
  EXPECT_TRUE(result.message.starts_with("Failed to spawn PowerShell: ")) << result.message;
}

TEST_F(LanguagePacks, NotElevatedOneTaskGoesToTheWorkerAndAFailedRunShowsItsDebugForm) {
  plant({"de-DE/x=1", "fr-FR/x=1"});
  std::vector<elevated::ElevatedTask> sent;
  worker_answer_ = [&](std::vector<elevated::ElevatedTask> tasks) {
    sent = tasks;
    // Two results come back for one task, a failure and then a success; the expected answer is the
    // last one.
    return elevated::ElevatedRunResult{{{false, "first"}, {true, "REMOVED:x"}}, std::nullopt};
  };
  EXPECT_EQ(remove("fr-FR", false), (LanguageRemoveResult{"fr-FR", true, "REMOVED:x"}));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<elevated::RemoveLanguagePack>(sent[0]).code, "fr-FR");

  // The first run has no results and no error, the others carry an error. The last shows that
  // quotes inside the text are escaped in the message.
  const struct {
    elevated::ElevatedRunResult run;
    const char* message;
  } cases[] = {
      {{}, "Empty elevated result"},
      {{{}, elevated::ElevatedRunError::user_declined()}, "Elevation failed: UserDeclined"},
      {{{}, elevated::ElevatedRunError::worker_failed(3)}, "Elevation failed: WorkerFailed(3)"},
      {{{}, elevated::ElevatedRunError::launch_failed("no \"runas\"")},
       "Elevation failed: LaunchFailed(\"no \\\"runas\\\"\")"},
  };
  for (const auto& c : cases) {
    // Each turn replaces the answer, and the removal must be non-elevated, or the worker would
    // never be asked.
    worker_answer_ = [&](std::vector<elevated::ElevatedTask>) { return c.run; };
    EXPECT_EQ(remove("fr-FR", false).message, c.message);
  }
}

TEST_F(LanguagePacks, TheWorkersHandlerRunsTheSameRemoval) {
  if (!fake_powershell()) GTEST_SKIP() << "it would replace the system's own PowerShell";
  powershell_->answer("a", "REMOVED:Language.Speech~~~fr-FR~0.0.1.0\n#exit 0");
  const elevated::TaskHandlers handlers = app::built_task_handlers();
  const elevated::TaskRunContext run{root_.ctx(), ""};
  // No language folder is planted and the task still succeeds, so the handler goes straight to the
  // script without the rules about installed languages.
  EXPECT_EQ(elevated::run_one_task(run, handlers, elevated::RemoveLanguagePack{"fr-FR"}),
            (elevated::ElevatedResult{true, "REMOVED:Language.Speech~~~fr-FR~0.0.1.0"}));
  // An apostrophe would end the quoted $code string in the script, so the handler checks the code
  // again before it starts PowerShell.
  EXPECT_EQ(elevated::run_one_task(run, handlers, elevated::RemoveLanguagePack{"fr'FR"}),
            (elevated::ElevatedResult{false, "not a BCP-47 locale code: fr'FR"}));
  // One script for two tasks proves that the refused code never reached PowerShell.
  EXPECT_EQ(powershell_->scripts().size(), 1u);
}

}  // namespace
}  // namespace corvantix::disk
