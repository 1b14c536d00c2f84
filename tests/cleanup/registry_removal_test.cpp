// Registry removal: the backup comes first and is named from the UTC time, the key and
// the value; the deletion runs only after it; refused names never reach reg.exe; one
// result and one audit line per item. Against the emulated registry on Linux and the
// real reg.exe on Windows.
#include "cleanup/registry_removal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>

#include "cleanup/cleanup_fixture.h"
#include "common/fake_ports.h"
#include "fixtures/registry/test_registry.h"
#include "support/forwarding_file_system.h"
#include "support/test_paths.h"
#include "wire/json.h"
#ifdef _WIN32
#include "platform/win32/wine.h"
#endif

namespace corvantix::cleanup {
namespace {

using platform::ProcessOutput;
using platform::RegistryHive;
using testing::CleanupRoot;
using testing::InProcessLocks;
using testing::RecordingBin;

// Answers each run with the next scripted answer (success when none is left) and keeps
// the argument vectors.
class ScriptedReg final : public RegTool {
 public:
  // With no answers given, every run succeeds. A test that expects no run at all must therefore
  // look at runs(), since an unwanted call would not fail by itself.
  explicit ScriptedReg(std::deque<Result<ProcessOutput>> answers = {})
      : answers_(std::move(answers)) {}
  Result<ProcessOutput> run(const std::vector<std::string>& args) const override {
    // Recorded before an answer is chosen, so a run whose scripted answer is a failed start is
    // counted too.
    runs_.push_back(args);
    if (answers_.empty()) return ProcessOutput{0, {}, {}};
    // The answer is copied out before pop_front, which destroys the element that front() refers
    // to.
    auto next = answers_.front();
    answers_.pop_front();
    return next;
  }
  const std::vector<std::vector<std::string>>& runs() const { return runs_; }

 private:
  // run() is const in the interface, yet it has to use up answers and record arguments, so both
  // members are mutable.
  mutable std::deque<Result<ProcessOutput>> answers_;
  mutable std::vector<std::vector<std::string>> runs_;
};

class RegistryRemoval : public ::testing::Test {
 protected:
  RegistryRemoval() {
    // The clock stands still so that backup names can be written out in full: this instant appears
    // in them as 20240305-070809.
    root_.ctx().clock = std::make_unique<testing::FixedClock>(testing::sample_instant(0));
  }

  RemovalPorts ports() { return RemovalPorts{root_.ctx(), bin_, locks_}; }

  // "action target ok|failed error" of each audit line.
  std::vector<std::string> audit() {
    std::vector<std::string> out;
    for (const std::string& line : root_.audit_lines()) {
      // The checks in this helper are EXPECT and not ASSERT, because ASSERT returns without a
      // value and does not compile in a function that returns one. A line that does not parse
      // fails the test and is skipped, so the field reads below work on parsed objects only.
      auto v = wire::parse_json(line);
      EXPECT_TRUE(v) << line;
      if (!v) continue;
      // Registry removals free no counted bytes. The zero is checked here for each line and left
      // out of the text, which keeps the expected strings in the tests short.
      EXPECT_EQ(v->at("bytes"), 0) << line;
      out.push_back(v->at("action").get<std::string>() + " " + v->at("target").get<std::string>() +
                    " " + (v->at("ok").get<bool>() ? "ok" : "failed") + " " +
                    (v->at("error").is_null() ? "null" : v->at("error").get<std::string>()));
    }
    return out;
  }

  std::string backups() const { return winpath::join(root_.data_dir(), "registry-backups"); }

  // Members are built in the order of their declaration, and bin_ takes its context and folder
  // from root_. Moving bin_ above root_ would make it read an object that does not exist yet.
  CleanupRoot root_;
  InProcessLocks locks_;
  RecordingBin bin_{root_.ctx(), root_.path("holding")};
};

TEST(RegistryBackupFileName, IsTheUtcTimeTheKeyAndTheValueWithOtherCharactersReplaced) {
  struct Case {
    std::string key;
    std::optional<std::string> value;
    std::string want;
  };
  // The key and the value are joined by "__". HKCU\Software\Foo with "Bar Baz" gives
  // HKCU_Software_Foo, then "__", then Bar_Baz. An empty value name still adds the "__", and so
  // the backup of a default value differs from that of the whole key. In the last row the value
  // literal is split before "e" because a hex escape takes in every hex digit that follows it.
  const Case cases[] = {
      {"HKCU\\Software\\Foo", "Bar Baz", "20240305-070809-HKCU_Software_Foo__Bar_Baz.reg"},
      {"HKCU\\Software\\Foo", std::nullopt, "20240305-070809-HKCU_Software_Foo.reg"},
      {"HKCU\\Software\\Foo", "", "20240305-070809-HKCU_Software_Foo__.reg"},
      // One "_" per character, whatever its length in UTF-8.
      {"HKLM\\SOFTWARE\\M\xC3\xBCller",
       "Gr\xC3\xB6\xC3\x9F"
       "e.\xE2\x82\xAC",
       "20240305-070809-HKLM_SOFTWARE_M_ller__Gr__e__.reg"},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> value;
    // An absent name must stay absent and an empty one must stay present, since the two give
    // different file names. The view refers to the text inside the row, which outlives the call.
    if (c.value) value = *c.value;
    // The large argument has to give the same 070809 as the argument 0 in the other tests: the
    // name shows whole seconds, and nothing below them may round it up.
    EXPECT_EQ(registry_backup_file_name(testing::sample_instant(999'999'999), c.key, value), c.want)
        << c.key;
  }
}

// The real removals: the emulated registry with its own export and deletion on Linux,
// reg.exe on Windows.
class RegistryRemovalOfKeys : public RegistryRemoval {
 protected:
  // The registry content is loaded before the tool is made, and each test starts from its own copy
  // under its own base key. The tests rely on the fixture's values: a default text, "Bar Baz", the
  // number 7 in "Keep", and a subkey "Window".
  RegistryRemovalOfKeys() {
    EXPECT_TRUE(registry_.load(testing::read_fixture("removal/app_settings.reg")));
#ifdef _WIN32
    reg_ = make_reg_exe(root_.ctx());
#else
    reg_ = make_emulated_reg(root_.ctx(), emulated());
#endif
  }

#ifndef _WIN32
  const platform::linux_standin::EmulatedRegistry& emulated() const {
    // The cast is unchecked. It relies on the test registry being the emulated one on every
    // platform but Windows, which is why the function exists only there.
    return static_cast<const platform::linux_standin::EmulatedRegistry&>(registry_.registry());
  }
#endif

  // The tool takes the hive as part of the key text, while open_key takes it as a separate
  // argument. That is why the prefix is added here and base() is used bare elsewhere.
  std::string key() const { return "HKCU\\" + registry_.base(); }

  // An empty result means that the value is not there. A key that cannot be opened returns the
  // same but also fails the test, so "value gone" cannot be mistaken for "key gone" without
  // notice.
  std::optional<platform::RegistryValue> value(const std::string& name) {
    auto opened = registry_.registry().open_key(RegistryHive::current_user, registry_.base());
    EXPECT_TRUE(opened) << opened.error();
    if (!opened) return std::nullopt;
    auto v = (*opened)->value(name);
    EXPECT_TRUE(v);
    return v ? *v : std::nullopt;
  }
  // The relative name "" asks for the base key itself. Any failure to open counts as not existing.
  bool key_exists(const std::string& relative) {
    return registry_.registry().open_key(RegistryHive::current_user, registry_.key(relative)).ok();
  }

  // Brings a backup file back the way its platform reads it: with reg.exe on Windows, elsewhere by
  // handing the file's bytes to the emulated registry. A non-zero exit code becomes an error
  // carrying the tool's error output, so a rejected file is not taken for a restored one.
  Status import_backup(const std::string& file) {
#ifdef _WIN32
    platform::ProcessSpec spec;
    spec.program = root_.ctx().processes->system_program("reg.exe");
    spec.args = {"import", file};
    auto ran = root_.ctx().processes->run(spec);
    if (!ran) return make_error(ran.error());
    if (ran->exit_code != 0) return make_error(ran->err);
    return Status::success();
#else
    auto bytes = root_.ctx().fs->read_file(file);
    if (!bytes) return make_error(bytes.error());
    return emulated().import_reg(*bytes);
#endif
  }

  testing::TestRegistry registry_{root_.root()};
  std::unique_ptr<RegTool> reg_;
};

TEST_F(RegistryRemovalOfKeys, AValueGoesAfterItsBackupAndTheBackupBringsItBack) {
  const DeleteResult result = delete_registry_item(ports(), *reg_, key(), "Bar Baz");
  // The result's path is the key, two backslashes and the value name, so an item for a value can
  // be told from one for its key. The audit line below has the key alone as its target, and its
  // action says that a value went.
  EXPECT_EQ(result, (DeleteResult{key() + "\\\\Bar Baz", true, std::nullopt, 0}));
  EXPECT_FALSE(value("Bar Baz").has_value());
  EXPECT_EQ(value("Keep"), platform::registry_number_value("Keep", 7));
  EXPECT_TRUE(key_exists("Window"));
  EXPECT_EQ(audit(), std::vector<std::string>{"reg-delete-value " + key() + " ok null"});

  // The test's key is "Software\CorvantixTest\<uuid>": separators and hyphens become "_".
  std::string flat = "HKCU\\" + registry_.base();
  // Rebuilds the name by hand for these two characters only. That is enough because the rest of
  // the key consists of letters and digits.
  for (char& c : flat) {
    if (c == '\\' || c == '-') c = '_';
  }
  const std::string backup = winpath::join(backups(), "20240305-070809-" + flat + "__Bar_Baz.reg");
  ASSERT_TRUE(root_.ctx().fs->exists(backup)) << backup;
  ASSERT_TRUE(import_backup(backup));
  // The restored text shows that the export ran while the value still existed. A backup taken
  // after the deletion would import without an error and bring nothing back.
  EXPECT_EQ(value("Bar Baz"), platform::registry_text_value("Bar Baz", "remove me"));
}

TEST_F(RegistryRemovalOfKeys, AnEmptyValueNameRemovesTheDefaultValueOnly) {
  // Asserted first, because the check after the deletion would also pass if the fixture had never
  // held a default value.
  ASSERT_EQ(value(""), platform::registry_text_value("", "default text"));
  const DeleteResult result = delete_registry_item(ports(), *reg_, key(), "");
  // With an empty name the path ends in the two backslashes, which keeps it apart from the result
  // of a whole-key deletion.
  EXPECT_EQ(result, (DeleteResult{key() + "\\\\", true, std::nullopt, 0}));
  EXPECT_FALSE(value("").has_value());
  EXPECT_EQ(value("Bar Baz"), platform::registry_text_value("Bar Baz", "remove me"));
  EXPECT_EQ(value("Keep"), platform::registry_number_value("Keep", 7));
}

TEST_F(RegistryRemovalOfKeys, AKeyGoesWithItsSubkeysAndComesBackFromItsBackup) {
  // No value name at all means the whole key, unlike the empty name in the test above. The two
  // differ only in the optional, so code that merges them would delete far more than was asked.
  const DeleteResult result = delete_registry_item(ports(), *reg_, key(), std::nullopt);
  EXPECT_EQ(result, (DeleteResult{key(), true, std::nullopt, 0}));
  EXPECT_FALSE(key_exists(""));
  EXPECT_EQ(audit(), std::vector<std::string>{"reg-delete-key " + key() + " ok null"});

  auto files = root_.ctx().fs->list_dir(backups());
  ASSERT_TRUE(files);
  // One removal leaves one file, although the key has a subkey: a single export covers the whole
  // tree. The check also has to hold before front() is used.
  ASSERT_EQ(files->size(), 1u);
  ASSERT_TRUE(import_backup(winpath::join(backups(), files->front().name)));
  EXPECT_TRUE(key_exists("Window"));
  EXPECT_EQ(value("Keep"), platform::registry_number_value("Keep", 7));
}

TEST_F(RegistryRemovalOfKeys, AMissingKeyFailsAtTheExportAndAnswersTheKeyAlone) {
  const std::string missing = key() + "\\Nowhere";
  const DeleteResult result = delete_registry_item(ports(), *reg_, missing, "Bar Baz");
  // A failure answers with the key alone, without the backslashes and the value name that a
  // success would add. The audit action is likewise the plain "reg-delete".
  EXPECT_EQ(result.path, missing);
  EXPECT_FALSE(result.ok);
  ASSERT_TRUE(result.error.has_value());
  // rfind with position 0 can match only at the start, so this is a prefix check. The words after
  // the prefix are the tool's own and differ between platforms.
  EXPECT_EQ(result.error->rfind("reg export: ", 0), 0u) << *result.error;
  bool reason_expected = true;
#ifdef _WIN32
  // Wine's reg.exe writes its errors to standard output, which the text does not take.
  reason_expected = !testing::running_under_wine();
#endif
  if (reason_expected) {
    EXPECT_GT(result.error->size(), std::string("reg export: ").size()) << "no reason given";
  }
  EXPECT_EQ(audit(),
            std::vector<std::string>{"reg-delete " + missing + " failed " + *result.error});
  // The parent key holds a value of the same name as the one asked for, and it must survive the
  // failed request.
  EXPECT_EQ(value("Bar Baz"), platform::registry_text_value("Bar Baz", "remove me"));
}

TEST_F(RegistryRemoval, NamesRegExeWouldReadAsSwitchesAndBareRootKeysAreRefusedUnrun) {
  struct Case {
    std::string key;
    std::optional<std::string> value;
    std::string error;
  };
  // The root key check ignores case and trailing backslashes, as "hklm\\" in its third row shows,
  // and it applies even when a value is named. The error repeats the key exactly as given. A
  // leading "/" or "-" is refused in the key and in the value name alike.
  const Case cases[] = {
      {"HKCU", std::nullopt, "Refusing to delete the root key HKCU"},
      {"HKEY_LOCAL_MACHINE\\", std::nullopt,
       "Refusing to delete the root key HKEY_LOCAL_MACHINE\\"},
      {"hklm\\\\", "Run", "Refusing to delete the root key hklm\\\\"},
      {"/?", std::nullopt, "Registry key must not start with a switch character"},
      {"-HKCU\\Software", std::nullopt, "Registry key must not start with a switch character"},
      {"HKCU\\Software\\Foo", "/f", "Value name must not start with a switch character"},
      {"HKCU\\Software\\Foo", "-va", "Value name must not start with a switch character"},
  };
  // One tool serves all rows and would answer success to any run, so a name that slipped through
  // would show up both as an ok result and in runs().
  ScriptedReg reg;
  std::vector<std::string> want_audit;
  for (const Case& c : cases) {
    std::optional<std::string_view> value;
    if (c.value) value = *c.value;
    EXPECT_EQ(delete_registry_item(ports(), reg, c.key, value),
              (DeleteResult{c.key, false, c.error, 0}));
    want_audit.push_back("reg-delete " + c.key + " failed " + c.error);
  }
  EXPECT_TRUE(reg.runs().empty());
  EXPECT_EQ(audit(), want_audit);
}

TEST_F(RegistryRemoval, RunsExportThenDeleteWithTheArgumentsOfEachForm) {
  struct Case {
    std::optional<std::string> value;
    std::string backup;
    std::vector<std::string> deletion;
  };
  // The three forms differ in the deletion only: /v with a name for a named value, /ve for the
  // default value, neither for the key with all it holds. The export always takes the whole key,
  // whichever form follows. /f keeps reg.exe from waiting for a confirmation that nobody would
  // give.
  const Case cases[] = {
      {"Bar Baz",
       "20240305-070809-HKCU_Software_Foo__Bar_Baz.reg",
       {"delete", "HKCU\\Software\\Foo", "/v", "Bar Baz", "/f"}},
      {"",
       "20240305-070809-HKCU_Software_Foo__.reg",
       {"delete", "HKCU\\Software\\Foo", "/ve", "/f"}},
      {std::nullopt,
       "20240305-070809-HKCU_Software_Foo.reg",
       {"delete", "HKCU\\Software\\Foo", "/f"}},
  };
  for (const Case& c : cases) {
    // A fresh tool for each row, so the two runs compared below belong to this row alone.
    ScriptedReg reg;
    std::optional<std::string_view> value;
    if (c.value) value = *c.value;
    EXPECT_TRUE(delete_registry_item(ports(), reg, "HKCU\\Software\\Foo", value).ok);
    const std::string file = winpath::join(backups(), c.backup);
    const std::vector<std::vector<std::string>> want = {
        {"export", "HKCU\\Software\\Foo", file, "/y"}, c.deletion};
    EXPECT_EQ(reg.runs(), want);
  }
  // The scripted tool writes nothing, so the folder can exist only because the removal made it
  // before the export.
  EXPECT_TRUE(root_.ctx().fs->stat(backups()).value_or(platform::FileInfo{}).is_dir);
}

// Relative paths (the data folder's fallback ".\Corvantix") land in `base` instead of
// the test process's current folder; each one is recorded as it was asked for.
class RelativeIntoFolder final : public testing::ForwardingFileSystem {
 public:
  // Takes over the wrapped file system. Each call overridden below sends its path through at()
  // first; a call without an override here reaches the inner file system with its path unchanged.
  RelativeIntoFolder(std::unique_ptr<platform::FileSystem> inner, std::string base)
      : ForwardingFileSystem(std::move(inner)), base_(std::move(base)) {}

  bool exists(const std::string& p) const override { return inner().exists(at(p)); }
  Result<platform::FileInfo> stat(const std::string& p) const override {
    return inner().stat(at(p));
  }
  Result<platform::FileInfo> lstat(const std::string& p) const override {
    return inner().lstat(at(p));
  }
  Result<std::string> read_file(const std::string& p) const override {
    return inner().read_file(at(p));
  }
  Status write_file(const std::string& p, std::string_view d) const override {
    return inner().write_file(at(p), d);
  }
  Status append_file(const std::string& p, std::string_view d) const override {
    return inner().append_file(at(p), d);
  }
  Status create_directories(const std::string& p) const override {
    return inner().create_directories(at(p));
  }
  Status rename(const std::string& a, const std::string& b) const override {
    // Both names are mapped. With only one of them changed, a rename between two relative names
    // would look for the file or put it outside the base folder.
    return inner().rename(at(a), at(b));
  }

  std::vector<std::string> relative_paths() const { return relative_; }

 private:
  std::string at(const std::string& p) const {
    // Only a leading ".\" marks a path as relative here. With the base X\cwd, ".\Corvantix\a" is
    // recorded as it stands and becomes X\cwd\Corvantix\a, while other paths pass unchanged and
    // unrecorded.
    if (p.rfind(".\\", 0) != 0) return p;
    relative_.push_back(p);
    return winpath::join(base_, p.substr(2));
  }

  std::string base_;
  mutable std::vector<std::string> relative_;
};

TEST_F(RegistryRemoval, WithoutTheLocalAppDataFolderTheBackupGoesToTheFallbackDataFolder) {
  const std::map<platform::KnownFolder, std::string> layouts[] = {
      {},                                           // the known folder cannot be resolved
      {{platform::KnownFolder::LocalAppData, ""}},  // it resolves to nothing
  };
  for (const auto& folders : layouts) {
    // A new root for each layout, so the backup folder left by the first cannot satisfy the
    // existence check of the second.
    CleanupRoot root;
    root.ctx().clock = std::make_unique<testing::FixedClock>(testing::sample_instant(0));
    root.ctx().folders = std::make_unique<testing::FixedFolders>(folders);
    auto fs = std::make_unique<RelativeIntoFolder>(std::move(root.ctx().fs), root.path("cwd"));
    // The reference stays good after the move below, because moving the pointer hands over
    // ownership and leaves the object in place.
    const RelativeIntoFolder& seen = *fs;
    root.ctx().fs = std::move(fs);
    RecordingBin bin{root.ctx(), root.path("holding")};
    ScriptedReg reg;

    const DeleteResult result = delete_registry_item(RemovalPorts{root.ctx(), bin, locks_}, reg,
                                                     "HKCU\\Software\\Foo", std::nullopt);
    EXPECT_EQ(result, (DeleteResult{"HKCU\\Software\\Foo", true, std::nullopt, 0}));
    // The tool is given the relative text and not the place it was mapped to, since the
    // redirection happens inside the file system only.
    const std::string backup =
        ".\\Corvantix\\registry-backups\\20240305-070809-HKCU_Software_Foo.reg";
    ASSERT_FALSE(reg.runs().empty());
    EXPECT_EQ(reg.runs()[0],
              (std::vector<std::string>{"export", "HKCU\\Software\\Foo", backup, "/y"}));
    // Kept as one copy because the getter returns by value: begin and end taken from two separate
    // calls would belong to different vectors. It is also taken before the exists call below,
    // which would add the same path to the record itself.
    const std::vector<std::string> relative = seen.relative_paths();
    EXPECT_NE(std::find(relative.begin(), relative.end(), ".\\Corvantix\\registry-backups"),
              relative.end());
    EXPECT_TRUE(root.ctx().fs->exists(".\\Corvantix\\registry-backups"));
  }
}

TEST_F(RegistryRemoval, EachFailingStepHasItsTextAndStopsWhatFollows) {
  using Answers = std::deque<Result<ProcessOutput>>;
  struct Case {
    std::string name;
    Answers answers;
    std::size_t runs;
    std::string error;
  };
  // A leading success in the answers moves the failure to the second run, the deletion. The run
  // count then tells where things stopped: 1 means that a failed export kept the deletion from
  // starting. "spawn" marks a tool that could not be started, as opposed to one that ran and
  // returned non-zero. Its error output is trimmed, and its standard output, here "ignored", takes
  // no part in the text.
  const Case cases[] = {
      {"export cannot start", Answers{make_error("The system cannot find the file specified.")}, 1,
       "reg export spawn: The system cannot find the file specified."},
      {"export fails", Answers{ProcessOutput{1, "ignored", "\r\n  ERROR: Invalid key name.\r\n"}},
       1, "reg export: ERROR: Invalid key name."},
      {"delete cannot start", Answers{ProcessOutput{0, {}, {}}, make_error("Access is denied.")}, 2,
       "reg delete spawn: Access is denied."},
      {"delete fails",
       Answers{ProcessOutput{0, {}, {}}, ProcessOutput{1, {}, "ERROR: Access is denied.\r\n"}}, 2,
       "reg delete: ERROR: Access is denied."},
      // Not UTF-8: replaced, not dropped.
      {"delete fails in another code page",
       Answers{ProcessOutput{0, {}, {}}, ProcessOutput{5, {}, "Zugriff verweigert: \xE4"}}, 2,
       "reg delete: Zugriff verweigert: \xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    ScriptedReg reg(c.answers);
    EXPECT_EQ(delete_registry_item(ports(), reg, "HKCU\\Software\\Foo", "V"),
              (DeleteResult{"HKCU\\Software\\Foo", false, c.error, 0}))
        << c.name;
    EXPECT_EQ(reg.runs().size(), c.runs) << c.name;
    // The audit log grows across the rows, so the newest line is the one of this row. The total
    // after the loop shows that no row wrote a second one.
    EXPECT_EQ(audit().back(), "reg-delete HKCU\\Software\\Foo failed " + c.error) << c.name;
  }
  EXPECT_EQ(audit().size(), std::size(cases));
}

TEST_F(RegistryRemoval, ABackupFolderThatCannotBeMadeStopsBeforeReg) {
  // A plain file takes the name of the backup folder, so creating the folder has to fail. Without
  // a place for the backup neither the export nor the deletion may run, yet the attempt still
  // leaves its audit line.
  root_.write("Local\\Corvantix\\registry-backups", "a file where the folder belongs");
  ScriptedReg reg;
  const DeleteResult result = delete_registry_item(ports(), reg, "HKCU\\Software\\Foo", "V");
  EXPECT_FALSE(result.ok);
  ASSERT_TRUE(result.error.has_value());
  EXPECT_EQ(result.error->rfind("backup dir: ", 0), 0u) << *result.error;
  EXPECT_TRUE(reg.runs().empty());
  EXPECT_EQ(audit().size(), 1u);
}

TEST(RegExe, IsStartedByItsFullSystemPathWithTheArgumentsAsGiven) {
  platform::Context ctx;
  auto launcher = std::make_unique<testing::RecordingLauncher>();
  const testing::RecordingLauncher& seen = *launcher;
  ctx.processes = std::move(launcher);
  // The key contains quotes and a space on purpose. The tool has to pass each argument as its own
  // element without quoting it; text quoted here would reach the launcher changed.
  const std::vector<std::string> args = {"delete", "HKCU\\Software\\A \"b\"", "/v", "x y", "/f"};
  ASSERT_TRUE(make_reg_exe(ctx)->run(args));
  ASSERT_EQ(seen.started().size(), 1u);
  EXPECT_EQ(seen.started()[0].program, "C:\\Windows\\System32\\reg.exe");
  EXPECT_EQ(seen.started()[0].args, args);
}

}  // namespace
}  // namespace corvantix::cleanup
