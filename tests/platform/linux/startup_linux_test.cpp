// The startup manager on the stand-in: Run keys of the emulated registry (seeded from a
// .reg file), the stand-in drive's Startup folders, and PowerShell and sc.exe answered by
// fakes that record what they were asked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "cleanup/audit_log.h"
#include "commands/driver_harness.h"
#include "platform/registry.h"
#include "startup/startup_entries.h"
#include "startup/startup_scripts.h"
#include "startup/startup_toggle.h"
#include "startup/state_file.h"
#include "support/temp_root.h"
#include "wire/json.h"

namespace corvantix::startup {
namespace {

using platform::ProcessOutput;
using platform::RegistryHive;
using platform::RegistryValue;

// Listed ids are built as reg::HIVE::key::value with the key in exactly this spelling. The
// letter-case test below depends on that, because the state file must use this form whatever
// spelling the caller sends.
constexpr char kRun[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// Relative on purpose: SetUp joins it to APPDATA for the user's folder and to ProgramData for the
// folder shared by all users.
constexpr char kStartup[] = "Microsoft\\Windows\\Start Menu\\Programs\\Startup";

// Records each request and then hands it to the answer set by the test. With no answer set, every
// start fails, and a listing then holds neither tasks nor services.
class FakePowerShell final : public platform::PowerShell {
 public:
  // Mutable because the interface declares run as const while the fake still has to record.
  mutable std::vector<platform::PowerShellRequest> calls;
  std::function<Result<ProcessOutput>(const platform::PowerShellRequest&)> answer;

  Result<ProcessOutput> run(const platform::PowerShellRequest& request) const override {
    // Recorded before the check for an answer, so failed starts are counted too. The version-probe
    // test relies on this: it sets no answer and still expects two calls.
    calls.push_back(request);
    if (!answer) return make_error("PowerShell cannot be started");
    return answer(request);
  }
  // The script of the call (the text after "-Command").
  static std::string script(const platform::PowerShellRequest& r) {
    // The size is checked first, so args[1] is not read when it is absent. A call of another shape
    // yields an empty string instead of a script.
    return r.args.size() == 2 && r.args[0] == "-Command" ? r.args[1] : "";
  }
};

// Answers the pwsh probe and sc.exe; every other start fails.
class FakeLauncher final : public platform::ProcessLauncher {
 public:
  // While this is unset, find_in_path finds no pwsh.exe and run has no probe to recognise.
  std::optional<std::string> pwsh;  // where PATH finds "pwsh.exe"
  int pwsh_exit = 0;
  // Consumed front to back, one answer for each start of sc.exe. An empty queue makes the start
  // itself fail, which is how tests express that sc.exe could not be launched.
  mutable std::deque<Result<ProcessOutput>> sc_answers;
  mutable std::vector<platform::ProcessSpec> calls;

  Result<ProcessOutput> run(const platform::ProcessSpec& spec) const override {
    calls.push_back(spec);
    // The version text is the same for either outcome, so the exit code alone can make the caller
    // accept or reject this shell.
    if (pwsh && spec.program == *pwsh) return ProcessOutput{pwsh_exit, "7.4.1\n", ""};
    if (spec.program == "C:\\Windows\\System32\\sc.exe" && !sc_answers.empty()) {
      // Moved out before pop_front destroys the element; a reference to the front would dangle.
      Result<ProcessOutput> next = std::move(sc_answers.front());
      sc_answers.pop_front();
      return next;
    }
    // This text reaches the user-visible message: the service test expects it after "sc.exe could
    // not be started: ".
    return make_error("The system cannot find the file specified. (os error 2)");
  }
  Result<std::unique_ptr<platform::ChildProcess>> start(const platform::ProcessSpec&,
                                                        platform::LineHandler,
                                                        platform::LineHandler) const override {
    return make_error("not in this test");
  }
  Result<std::uint32_t> spawn_detached(const platform::ProcessSpec&) const override {
    return make_error("not in this test");
  }
  bool kill_tree(std::uint32_t) const override { return false; }
  std::optional<std::string> find_in_path(const std::string& name) const override {
    return name == "pwsh.exe" ? pwsh : std::nullopt;
  }
  // Must build the same path that run compares with for sc.exe, otherwise the queued answers would
  // not be used.
  std::string system_program(const std::string& name) const override {
    return "C:\\Windows\\System32\\" + name;
  }
  // Leaves out the pwsh probes that share the call list and returns just the arguments, in call
  // order.
  std::vector<std::vector<std::string>> sc_calls() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& c : calls) {
      if (c.program.ends_with("sc.exe")) out.push_back(c.args);
    }
    return out;
  }
};

// Builds a finished process with the given standard output and an empty error stream. A non-zero
// exit code stands for a program that ran and failed, unlike make_error, which stands for one that
// did not start.
ProcessOutput printed(std::string out, int exit_code = 0) {
  return {exit_code, std::move(out), ""};
}

// Installs both fakes in the context of a temporary root and keeps raw pointers to them, so a test
// can change answers and read calls after ownership has moved. By default the process counts as
// elevated, so service toggles run sc.exe directly instead of going to the worker.
class StartupStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ps = std::make_unique<FakePowerShell>();
    // The raw pointer has to be taken before the move empties the unique_ptr. The context owns the
    // fake from then on.
    powershell = ps.get();
    root.ctx().powershell = std::move(ps);
    auto launcher_owned = std::make_unique<FakeLauncher>();
    launcher = launcher_owned.get();
    root.ctx().processes = std::move(launcher_owned);
    // The folders come from the context's own environment variables, so the expected paths follow
    // whatever the temporary root defines.
    user_startup = *root.ctx().env->get("APPDATA") + "\\" + kStartup;
    common_startup = *root.ctx().env->get("ProgramData") + "\\" + kStartup;
  }

  // The callbacks capture the fixture and read its fields when called. Changing elevated or
  // worker_answer between two toggles therefore takes effect at once.
  StartupEnv env() {
    return {root.ctx(), *registry, [this] { return elevated; },
            [this](std::vector<elevated::ElevatedTask> tasks) {
              // Appended, not replaced, so sent counts the tasks of a whole test. The worker test
              // expects one after its first toggle and three at its end.
              sent.insert(sent.end(), tasks.begin(), tasks.end());
              return worker_answer;
            }};
  }
  StartupToggleResult toggle(const std::string& id, bool enabled) {
    return set_startup_entry_enabled(env(), id, enabled);
  }
  // A failed assertion leaves only this helper. The test is marked as failed, but its body goes
  // on.
  void seed(const std::string& reg_text) { ASSERT_TRUE(registry->import_reg(reg_text)); }
  // A key that does not open, a failed read and an absent value all come back as nullopt. Tests
  // dereference the result directly only where the value has to exist.
  std::optional<RegistryValue> value(RegistryHive hive, const std::string& key,
                                     const std::string& name) {
    auto opened = registry->open_key(hive, key);
    if (!opened) return std::nullopt;
    auto v = (*opened)->value(name);
    return v ? *v : std::nullopt;
  }
  // Creates the parent folders first, taking everything before the last backslash as the parent.
  // It uses EXPECT because a fatal assertion cannot be used in a function that returns a value.
  std::string touch(const std::string& path, const std::string& content = "x") {
    EXPECT_TRUE(root.ctx().fs->create_directories(path.substr(0, path.rfind('\\'))));
    EXPECT_TRUE(root.ctx().fs->write_file(path, content));
    return path;
  }
  // A missing file reads as an empty string. Comparing with the text of an empty "disabled" object
  // therefore also proves that the file was written.
  std::string state_text() {
    return root.ctx().fs->read_file(startup_state_path(root.ctx())).value_or("");
  }
  std::string audit_text() {
    return root.ctx().fs->read_file(cleanup::audit_log_path(root.ctx())).value_or("");
  }

  // Declared before registry, whose initializer calls root.host_root(). Members are built in
  // declaration order and destroyed in reverse, so the root also outlives the registry.
  testing::TempRoot root;
  std::unique_ptr<platform::linux_standin::EmulatedRegistry> registry =
      platform::linux_standin::make_registry(root.host_root());
  // Neither pointer owns anything; both fakes belong to the context inside root.
  FakePowerShell* powershell = nullptr;
  FakeLauncher* launcher = nullptr;
  std::string user_startup, common_startup;
  bool elevated = true;
  std::vector<elevated::ElevatedTask> sent;
  elevated::ElevatedRunResult worker_answer;
};

// Backslashes are escaped twice, once for C++ and once for the .reg format, so "C:\\\\foo.exe" is
// imported as C:\foo.exe. Count and Blob are present to show that values of their types are not
// listed: the nine values of the user's key give seven rows.
const char kRunKeys[] =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
    "\"Foo\"=\"C:\\\\foo.exe\"\r\n"
    "\"CorvantixDisabled__Foo\"=\"C:\\\\old-foo.exe\"\r\n"
    "\"CorvantixDisabled__Bar\"=\"bar.exe\"\r\n"
    "\"CorvantixDisabled__\"=\"empty.exe\"\r\n"
    "\"corvantixdisabled__Low\"=\"low.exe\"\r\n"
    "\"Count\"=dword:00000001\r\n"
    "\"Blob\"=hex:01,02\r\n"
    "\"Pair\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
    "\"Path\"=hex(2):25,00,41,00,25,00,5c,00,78,00,00,00\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
    "\"Tool\"=\"tool.exe\"\r\n";

// The fields of an entry that the listing test compares. Publisher, icon and note are left to the
// test that compares whole encoded entries.
struct Row {
  std::string id, name, command, detail;
  bool enabled;
  std::string risk;
  bool operator==(const Row&) const = default;
};
// GoogleTest finds this by argument-dependent lookup and uses it to print mismatched rows in
// readable form instead of as raw bytes.
void PrintTo(const Row& r, std::ostream* os) {
  *os << r.id << " | " << r.name << " | " << r.command << " | " << r.detail << " | " << r.enabled
      << " | " << r.risk;
}
// Keeps the entries of one source, in their listed order. A missing command becomes "<null>" so
// that it cannot be mistaken for an empty one.
std::vector<Row> rows(const std::vector<StartupEntry>& entries, std::string_view source) {
  std::vector<Row> out;
  for (const auto& e : entries) {
    if (e.source == source) {
      out.push_back(
          {e.id, e.name, e.command.value_or("<null>"), e.source_detail, e.enabled, e.risk});
    }
  }
  return out;
}

// The matchers ignore order but demand an exact set, so any value or file that should be skipped
// would fail the test as an extra row.
TEST_F(StartupStandIn, ListsRunValuesAndStartupFilesWithTheirIds) {
  seed(kRunKeys);
  touch(user_startup + "\\App.LNK");
  touch(user_startup + "\\Site.url");
  // Gets no row from here because of its extension. The file of the same name in the disabled
  // folder does get one.
  touch(user_startup + "\\notes.txt");
  // A bare extension with no name before it is not listed.
  touch(user_startup + "\\.lnk");
  // Sub-folders are not searched, apart from the one that holds disabled files.
  touch(user_startup + "\\Sub\\inner.lnk");
  touch(user_startup + "\\CorvantixDisabled\\notes.txt");
  touch(user_startup + "\\CorvantixDisabled\\App.LNK");
  touch(common_startup + "\\Shared.lnk");

  const auto entries = enumerate_startup_entries(root.ctx(), *registry);
  const std::string run = std::string("reg::HKCU::") + kRun + "::";
  // The 32-bit key is listed under its own full path, so a value there gets a different id from
  // one of the same name in the ordinary Run key. Its detail text carries the "(32-bit)" mark.
  const std::string wow =
      "reg::HKLM::SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run::";
  EXPECT_THAT(rows(entries, "Registry"),
              ::testing::UnorderedElementsAreArray(std::vector<Row>{
                  {run + "Foo", "Foo", "C:\\foo.exe", "HKCU Run", true, "low"},
                  // Both forms of one value share its id.
                  {run + "Foo", "Foo", "C:\\old-foo.exe", "HKCU Run", false, "low"},
                  {run + "Bar", "Bar", "bar.exe", "HKCU Run", false, "low"},
                  {run, "", "empty.exe", "HKCU Run", false, "low"},
                  // The prefix is matched in its exact case only.
                  {run + "corvantixdisabled__Low", "corvantixdisabled__Low", "low.exe", "HKCU Run",
                   true, "low"},
                  {run + "Pair", "Pair", "a\nb", "HKCU Run", true, "low"},
                  {run + "Path", "Path", "%A%\\x", "HKCU Run", true, "low"},
                  {wow + "Tool", "Tool", "tool.exe", "HKLM Run (32-bit)", true, "medium"},
              }));
  // For a disabled file the command shows where the file is now, while the id keeps the place it
  // came from. Enabling by that id can then put it back, and the enabled and disabled App.LNK
  // share one id.
  const std::string disabled_dir = user_startup + "\\CorvantixDisabled\\";
  EXPECT_THAT(rows(entries, "Startup Folder"),
              ::testing::UnorderedElementsAreArray(std::vector<Row>{
                  {"file::" + user_startup + "\\App.LNK", "App", user_startup + "\\App.LNK",
                   "User Startup", true, "low"},
                  {"file::" + user_startup + "\\Site.url", "Site", user_startup + "\\Site.url",
                   "User Startup", true, "low"},
                  // Disabled files are listed whatever their extension, under their old place.
                  {"file::" + user_startup + "\\notes.txt", "notes", disabled_dir + "notes.txt",
                   "User Startup", false, "low"},
                  {"file::" + user_startup + "\\App.LNK", "App", disabled_dir + "App.LNK",
                   "User Startup", false, "low"},
                  {"file::" + common_startup + "\\Shared.lnk", "Shared",
                   common_startup + "\\Shared.lnk", "All Users Startup", true, "low"},
              }));
  // PowerShell cannot be started: no tasks and no services.
  EXPECT_TRUE(rows(entries, "Scheduled Task").empty());
  EXPECT_TRUE(rows(entries, "Service").empty());
}

// First checks that the task parser accepts each shape of output, then compares complete entries
// for tasks, queried services and services known only from the state file.
TEST_F(StartupStandIn, ReadsTaskAndServiceOutputInEveryFormPowerShellPrints) {
  // A single result may be printed as a bare object, not an array. Inside arrays the number 7 and
  // the entry with an empty path are dropped without losing their neighbours, and fields other
  // than the path may be missing. Output that is empty or not JSON gives no entries rather than an
  // error.
  struct Case {
    const char* label;
    std::string tasks;
    std::vector<std::string> task_ids;
  } cases[] = {
      {"one object without brackets",
       R"({"path":"\\Vendor\\Up","name":"Up","author":"V","enabled":false,"command":"up.exe"})",
       {"task::\\Vendor\\Up"}},
      {"an array, an empty path skipped",
       R"([{"path":"\\A"},{"path":""},7,{"path":"\\Microsoft\\B","enabled":true}])",
       {"task::\\A", "task::\\Microsoft\\B"}},
      {"a byte-order mark first", "\xEF\xBB\xBF[{\"path\":\"\\\\A\"}]\r\n", {"task::\\A"}},
      {"empty output", "  \r\n", {}},
      {"not JSON", "Get-ScheduledTask : Access denied", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    powershell->answer = [&](const platform::PowerShellRequest& r) -> Result<ProcessOutput> {
      // The two queries are told apart by comparing script text. Anything that is not the task
      // script gets empty output, so services add nothing to the ids.
      if (FakePowerShell::script(r) == logon_tasks_script()) return printed(c.tasks);
      return printed("");
    };
    std::vector<std::string> ids;
    for (const auto& e : enumerate_startup_entries(root.ctx(), *registry)) ids.push_back(e.id);
    // Compares the complete list of ids in order, so an entry from any other source would also
    // fail here.
    EXPECT_EQ(ids, c.task_ids);
  }

  // An empty author is expected to become a null publisher. Agent comes without a display name and
  // path, which shows the fallbacks: the note takes the name and the command is null.
  powershell->answer = [](const platform::PowerShellRequest& r) -> Result<ProcessOutput> {
    if (FakePowerShell::script(r) == logon_tasks_script()) {
      return printed(
          R"({"path":"\\Vendor\\Up","name":"Up","author":"","enabled":false,"command":"up.exe"})");
    }
    return printed(
        R"([{"name":"Spooler","displayName":"Print Spooler","startMode":"Automatic","path":"spoolsv.exe","startName":"LocalSystem"},)"
        R"({"name":"Agent","startMode":"AutomaticDelayedStart","startName":"localsystem"}])");
  };
  StateFile state;
  // Recorded with "Automatic" while the query reports "AutomaticDelayedStart". The entry expected
  // below shows the queried mode with enabled false, so for a service the query returns, the
  // record decides the state but not the detail.
  state.disabled["svc::Agent"] = ServiceRecord{"Agent", "Automatic", false, "Agent"};
  state.disabled["svc::Gone"] =
      ServiceRecord{"Gone", "AutomaticDelayedStart", true, "Gone Service"};
  ASSERT_TRUE(save_startup_state(root.ctx(), state));
  const auto entries = enumerate_startup_entries(root.ctx(), *registry);
  // One task, two queried services and one service from its record. Agent is in both the query and
  // the records and must appear once. The assertion also guards the indexing below.
  ASSERT_EQ(entries.size(), 4u);
  // The encoded text is compared whole, which fixes field names, their order and the explicit
  // nulls as well as the values.
  EXPECT_EQ(wire::encode(entries[0]),
            R"({"id":"task::\\Vendor\\Up","name":"Up","publisher":null,"command":"up.exe",)"
            R"("source":"Scheduled Task","sourceDetail":"Logon Trigger","enabled":false,)"
            R"("risk":"low","icon":"⏰","note":null})");
  // Here "LocalSystem" matches exactly and gives "high", while the display name is carried in the
  // note and not in the name.
  EXPECT_EQ(wire::encode(entries[1]),
            R"({"id":"svc::Spooler","name":"Spooler","publisher":null,"command":"spoolsv.exe",)"
            R"("source":"Service","sourceDetail":"Automatic","enabled":true,"risk":"high",)"
            R"("icon":"⚙️","note":"Print Spooler"})");
  // Recorded as disabled; "LocalSystem" only in its exact case is high; no display name
  // gives the name.
  EXPECT_EQ(wire::encode(entries[2]),
            R"({"id":"svc::Agent","name":"Agent","publisher":null,"command":null,)"
            R"("source":"Service","sourceDetail":"AutomaticDelayedStart","enabled":false,)"
            R"("risk":"medium","icon":"⚙️","note":"Agent"})");
  // Set to manual start by a disable, so the query no longer returns it: listed from its
  // record so that it can be re-enabled.
  EXPECT_EQ(wire::encode(entries[3]),
            R"({"id":"svc::Gone","name":"Gone","publisher":null,"command":null,)"
            R"("source":"Service","sourceDetail":"AutomaticDelayedStart","enabled":false,)"
            R"("risk":"medium","icon":"⚙️","note":"Gone Service"})");
}

// No PowerShell answer is set, so both queries fail, yet their requests are recorded and show
// which flavour was chosen. A probe that exits with 1 falls back to Windows PowerShell.
TEST_F(StartupStandIn, PowerShellSevenIsUsedWhenItsVersionProbeExitsWithZero) {
  launcher->pwsh = "C:\\Tools\\pwsh.exe";
  for (int exit_code : {0, 1}) {
    SCOPED_TRACE(exit_code);
    launcher->pwsh_exit = exit_code;
    // Both lists are cleared so that the counts below belong to this pass alone.
    powershell->calls.clear();
    launcher->calls.clear();
    (void)enumerate_startup_entries(root.ctx(), *registry);
    // Tasks, then services; the probe runs before each.
    ASSERT_EQ(powershell->calls.size(), 2u);
    // Two probes for two queries also shows that the result is not remembered, neither between the
    // queries nor from the pass with the other exit code.
    ASSERT_EQ(launcher->calls.size(), 2u);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(launcher->calls[i].program, "C:\\Tools\\pwsh.exe");
      EXPECT_EQ(launcher->calls[i].args, std::vector<std::string>{"-Version"});
      EXPECT_EQ(powershell->calls[i].flavor, exit_code == 0 ? platform::PowerShellFlavor::Core
                                                            : platform::PowerShellFlavor::Windows);
    }
  }
}

// Each id here is either refused or already in the requested state, so the checks after the loop
// can demand that nothing outside the state file and the audit log has changed.
TEST_F(StartupStandIn, RefusesIdsItCannotToggleAndAuditsEveryCall) {
  // Other\Foo really exists, so its refusal must come from the key not being a startup location
  // and not from a missing value. HKLM's Run key is not seeded, which produces the message about
  // opening it for write.
  seed(
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
      "\"Count\"=dword:00000001\r\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Other]\r\n\"Foo\"=\"x\"\r\n");
  touch("C:\\Windows\\win.ini");
  // SubDir and Parked are directories, one in the Startup folder and one in its disabled folder.
  // Naming either as a shortcut must be refused, or a whole tree would be moved.
  touch(user_startup + "\\SubDir\\inner.lnk");
  touch(user_startup + "\\CorvantixDisabled\\Parked\\inner.lnk");
  const std::string run = std::string("reg::HKCU::") + kRun;
  // Asking for a state that already holds succeeds with an "already" message. The two kinds differ
  // on absence: disabling a Run value that does not exist is an error, while disabling a shortcut
  // that does not exist counts as already disabled. Prefixes are matched in exact case, so "REG::"
  // is unknown.
  struct Case {
    std::string id;
    bool enabled;
    bool ok;
    std::string message;
  } cases[] = {
      {"reg:", false, false, "unknown id prefix: reg:"},
      {"REG::HKCU::x::y", true, false, "unknown id prefix: REG::HKCU::x::y"},
      {run, false, false, "malformed registry id: " + run},
      {run + "::Nope", false, false, "Value Nope not found"},
      {run + "::Count", false, false, "Value Count not found"},
      {run + "::Nope", true, true, "HKCU\\" + std::string(kRun) + "\\Nope already enabled"},
      {"reg::HKLM::" + std::string(kRun) + "::X", false, false,
       "Cannot open HKLM\\" + std::string(kRun) + " for write (UAC needed?)"},
      {"reg::HKCU::SOFTWARE\\Other::Foo", false, false,
       "not a startup entry: reg::HKCU::SOFTWARE\\Other::Foo"},
      {"reg::HKCR::" + std::string(kRun) + "::Foo", false, false,
       "not a startup entry: reg::HKCR::" + std::string(kRun) + "::Foo"},
      {"file::App.lnk", false, false, "shortcut has no parent"},
      {"file::" + user_startup + "\\", false, false, "shortcut has no filename"},
      {"file::C:\\Windows\\win.ini", false, false,
       "not a startup entry: file::C:\\Windows\\win.ini"},
      {"file::" + user_startup + "\\..", false, false,
       "not a startup entry: file::" + user_startup + "\\.."},
      {"file::" + user_startup + "\\Gone.lnk", false, true,
       user_startup + "\\Gone.lnk already disabled"},
      {"file::" + user_startup + "\\SubDir", false, false,
       "not a startup entry: file::" + user_startup + "\\SubDir"},
      {"file::" + user_startup + "\\CorvantixDisabled", false, false,
       "not a startup entry: file::" + user_startup + "\\CorvantixDisabled"},
      {"file::" + user_startup + "\\Parked", true, false,
       "not a startup entry: file::" + user_startup + "\\Parked"},
      {"file::" + user_startup + "\\Gone.lnk", true, true,
       user_startup + "\\Gone.lnk already enabled"},
      {"task::Foo", false, false, "malformed task path: Foo"},
      {"task::\\A\\", true, false, "malformed task path: \\A\\"},
      {"svc::", false, false, "Invalid service name length"},
      {"svc::a;b", false, false, "Invalid service name characters"},
      {"svc::Spooler", true, false, "No saved state for service Spooler"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const StartupToggleResult r = toggle(c.id, c.enabled);
    // The reported state is the requested one on success and the opposite on failure. A failed
    // disable (ok false, enabled false) gives true, meaning still enabled; a failed enable gives
    // false.
    EXPECT_EQ(r, (StartupToggleResult{c.id, c.ok, c.ok == c.enabled, c.message}));
  }
  EXPECT_TRUE(registry->open_key(RegistryHive::current_user, "SOFTWARE\\Other").ok());
  // The value outside the Run keys has to survive the attempt to disable it.
  EXPECT_TRUE(value(RegistryHive::current_user, "SOFTWARE\\Other", "Foo").has_value());
  EXPECT_TRUE(root.ctx().fs->exists("C:\\Windows\\win.ini"));
  EXPECT_TRUE(root.ctx().fs->exists(user_startup + "\\SubDir\\inner.lnk"));
  // Had the directory been accepted as a disabled shortcut, enabling it would have moved it here.
  EXPECT_FALSE(root.ctx().fs->exists(user_startup + "\\Parked"));
  // The malformed task and service ids, and the service without a record, are turned away before
  // any program is started.
  EXPECT_TRUE(powershell->calls.empty());
  EXPECT_TRUE(launcher->sc_calls().empty());
  // One audit line per call, failures with their text.
  const std::string audit = audit_text();
  // Calls that change nothing are audited as well, so the number of lines equals the number of
  // cases.
  EXPECT_EQ(std::count(audit.begin(), audit.end(), '\n'), static_cast<long>(std::size(cases)));
  EXPECT_NE(audit.find("startup-disable"), std::string::npos);
  EXPECT_NE(audit.find("service-enable"), std::string::npos);
  EXPECT_NE(audit.find("Invalid service name characters"), std::string::npos);
  // The file exists but holds no record, so no refused call left an entry behind.
  EXPECT_EQ(state_text(), "{\n  \"disabled\": {}\n}");
}

// Disabling renames the value with a prefix and also records it in the state file. Both ways back
// are tried for two value types, since restoring either as plain text would lose its meaning.
TEST_F(StartupStandIn, RunValuesKeepTheirTypeAndBytesThroughDisableAndEnable) {
  seed(std::string("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\") + kRun +
       "]\r\n"
       "\"Path\"=hex(2):25,00,41,00,25,00,5c,00,78,00,00,00\r\n"
       "\"Pair\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n");
  const std::string run = std::string("reg::HKCU::") + kRun + "::";
  for (const char* name : {"Path", "Pair"}) {
    SCOPED_TRACE(name);
    // A copy taken before the first toggle; every later comparison is made against it.
    const RegistryValue original = *value(RegistryHive::current_user, kRun, name);
    const std::string where = "HKCU\\" + std::string(kRun) + "\\" + name;
    EXPECT_EQ(toggle(run + name, false),
              (StartupToggleResult{run + name, true, false, "Disabled " + where}));
    EXPECT_FALSE(value(RegistryHive::current_user, kRun, name).has_value());
    RegistryValue renamed =
        *value(RegistryHive::current_user, kRun, std::string("CorvantixDisabled__") + name);
    // Type and data are compared one by one because the names differ here. After re-enabling, the
    // whole value can be compared.
    EXPECT_EQ(renamed.type, original.type);
    EXPECT_EQ(renamed.data, original.data);
    EXPECT_EQ(toggle(run + name, true),
              (StartupToggleResult{run + name, true, true, "Re-enabled " + where}));
    EXPECT_EQ(value(RegistryHive::current_user, kRun, name), original);
    EXPECT_FALSE(
        value(RegistryHive::current_user, kRun, std::string("CorvantixDisabled__") + name));

    // The renamed copy deleted by hand: the record restores the value with its type.
    ASSERT_TRUE(toggle(run + name, false).ok);
    // Path was seeded as type 2 and Pair as type 7. The record must name the type, because it is
    // the sole source once the renamed value is gone.
    EXPECT_NE(state_text().find(original.type == 2 ? "REG_EXPAND_SZ" : "REG_MULTI_SZ"),
              std::string::npos);
    // Deleted directly in the registry and not through a toggle, so the record stays in the state
    // file.
    ASSERT_TRUE(registry->delete_value(RegistryHive::current_user, kRun,
                                       std::string("CorvantixDisabled__") + name));
    // The "(from state)" suffix shows that the record was used and not a renamed copy.
    EXPECT_EQ(
        toggle(run + name, true),
        (StartupToggleResult{run + name, true, true, "Re-enabled " + where + " (from state)"}));
    EXPECT_EQ(value(RegistryHive::current_user, kRun, name), original);
  }
  // Each re-enable, by rename or from the record, removes its record, so none is left after four
  // round trips.
  EXPECT_EQ(state_text(), "{\n  \"disabled\": {}\n}");
  EXPECT_NE(audit_text().find("startup-enable"), std::string::npos);
}

// The three contents "first", "second" and "third" let the test tell which file ended up where,
// since all of them were created at the same path.
TEST_F(StartupStandIn, ShortcutsMoveIntoTheDisabledFolderAndBack) {
  const std::string app = touch(user_startup + "\\App.lnk", "first");
  const std::string id = "file::" + app;
  const std::string moved = user_startup + "\\CorvantixDisabled\\App.lnk";
  EXPECT_EQ(toggle(id, false), (StartupToggleResult{id, true, false, "Disabled " + app}));
  EXPECT_FALSE(root.ctx().fs->exists(app));
  EXPECT_EQ(root.ctx().fs->read_file(moved).value_or(""), "first");
  const LoadedState recorded = load_startup_state(root.ctx());
  ASSERT_EQ(recorded.state.disabled.count(id), 1u);
  // The record keeps the former path, the present path and the file name, under the same id that
  // the listing shows.
  EXPECT_EQ(std::get<ShortcutRecord>(recorded.state.disabled.at(id)),
            (ShortcutRecord{app, moved, "App.lnk"}));

  // The place inside the sub-folder is taken: the next one gets a stamped name.
  touch(app, "second");
  ASSERT_TRUE(toggle(id, false).ok);
  std::vector<std::string> names;
  const auto listed = root.ctx().fs->list_dir(user_startup + "\\CorvantixDisabled");
  ASSERT_TRUE(listed);
  for (const auto& e : *listed) names.push_back(e.name);
  ASSERT_EQ(names.size(), 2u);
  // Digits sort before letters, so the stamped name comes before App.lnk and is names[0].
  std::sort(names.begin(), names.end());
  // The fourteen digits go between the name and its extension, so the file keeps its .lnk ending.
  EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(App\.\d{14}\.lnk)"))) << names[0];

  // Its former place is occupied: nothing moves.
  touch(app, "third");
  EXPECT_EQ(
      toggle(id, true),
      (StartupToggleResult{id, false, false, "Cannot re-enable: " + app + " already exists"}));
  // A refused enable must not overwrite the file that now occupies the place.
  EXPECT_EQ(root.ctx().fs->read_file(app).value_or(""), "third");
  ASSERT_TRUE(root.ctx().fs->remove_file(app));
  EXPECT_EQ(toggle(id, true), (StartupToggleResult{id, true, true, "Re-enabled " + app}));
  // The copy under the plain name comes back, not the stamped one that was disabled last.
  EXPECT_EQ(root.ctx().fs->read_file(app).value_or(""), "first");
}

// A task name can contain quotes and commands. If it were pasted into the script, PowerShell could
// run parts of it, so the script must hold just the names of environment variables.
TEST_F(StartupStandIn, TaskNamesReachPowerShellOnlyThroughTheEnvironment) {
  // The literal is split because a hexadecimal escape takes as many hex digits as follow it, and
  // the B of "Brien" is one.
  const std::string task_path =
      "\\Vendor\\O\xE2\x80\x99"
      "Brien'; Remove-Item *";
  powershell->answer = [](const platform::PowerShellRequest&) -> Result<ProcessOutput> {
    return printed("OK\r\n");
  };
  EXPECT_EQ(toggle("task::" + task_path, false),
            (StartupToggleResult{"task::" + task_path, true, false, "Disabled " + task_path}));
  ASSERT_EQ(powershell->calls.size(), 1u);
  const auto& call = powershell->calls[0];
  const std::string script = FakePowerShell::script(call);
  // Checks that no part of the name entered the script text.
  EXPECT_EQ(script.find("Brien"), std::string::npos);
  EXPECT_NE(script.find("| Disable-ScheduledTask |"), std::string::npos);
  // Path and name are both compared with -eq, so wildcard characters in a name have no special
  // meaning.
  EXPECT_NE(script.find("$_.TaskPath -eq $env:CORVANTIX_TASK_PATH -and $_.TaskName -eq "
                        "$env:CORVANTIX_TASK_NAME"),
            std::string::npos);
  using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;
  // The path is cut after its last backslash, which stays with the folder part, so the two
  // variables joined together give the original path.
  EXPECT_EQ(call.env, (Env{{"CORVANTIX_TASK_PATH", "\\Vendor\\"},
                           {"CORVANTIX_TASK_NAME",
                            "O\xE2\x80\x99"
                            "Brien'; Remove-Item *"}}));

  powershell->answer = [](const platform::PowerShellRequest&) -> Result<ProcessOutput> {
    return printed("0 tasks match\n", 1);
  };
  // A non-zero exit turns the printed text into the error message, without its trailing newline.
  EXPECT_EQ(toggle("task::\\Foo", true),
            (StartupToggleResult{"task::\\Foo", false, false, "PowerShell failed: 0 tasks match"}));
  // A task in the root folder still gets a folder part: "\Foo" is split into "\" and "Foo".
  EXPECT_EQ(powershell->calls.back().env[0].second, "\\");
}

// Follows one service through two disables, four failed enables and a successful one. The record
// of its original start mode has to survive until sc.exe has accepted every step.
TEST_F(StartupStandIn, ServicesRestoreOnlyWhenScExitsWithZero) {
  powershell->answer = [](const platform::PowerShellRequest&) -> Result<ProcessOutput> {
    // The state file ends up with "AutomaticDelayedStart" for this answer, while the message shown
    // to the user says just "Automatic".
    return printed("Auto::True\r\n");
  };
  const std::string id = "svc::Agent";
  // Answers are queued before the toggle that uses them. A disable starts sc.exe once.
  launcher->sc_answers.push_back(printed("[SC] ChangeServiceConfig SUCCESS\r\n"));
  EXPECT_EQ(toggle(id, false),
            (StartupToggleResult{id, true, false, "Set service Agent to Manual (was Automatic)"}));
  // Disabled again while on manual start: the first start mode stays recorded.
  powershell->answer = [](const platform::PowerShellRequest&) -> Result<ProcessOutput> {
    // Had this second reading replaced the record, a later enable would restore manual start and
    // the original mode would be lost.
    return printed("Manual::False\r\n");
  };
  launcher->sc_answers.push_back(printed("[SC] ChangeServiceConfig SUCCESS\r\n"));
  ASSERT_TRUE(toggle(id, false).ok);
  EXPECT_NE(state_text().find("\"original_start_type\": \"AutomaticDelayedStart\""),
            std::string::npos);

  // sc.exe refuses (exit 5), cannot be started, or prints nothing while failing: the
  // record stays each time.
  launcher->sc_answers.push_back(
      printed("[SC] OpenService FAILED 5:\r\n\r\nAccess is denied.\r\n", 5));
  // The program's output goes into the message with its inner line breaks; only the trailing one
  // is removed.
  EXPECT_EQ(toggle(id, true),
            (StartupToggleResult{
                id, false, false,
                "sc config failed: [SC] OpenService FAILED 5:\r\n\r\nAccess is denied."}));
  // The answer queue is empty at this point, so the launcher reports a failed start.
  EXPECT_EQ(toggle(id, true).message,
            "sc config failed: sc.exe could not be started: The system cannot find the file "
            "specified. (os error 2)");
  launcher->sc_answers.push_back(printed("", 1));
  EXPECT_EQ(toggle(id, true).message, "sc config failed: ");
  // The delayed step fails after the first succeeded.
  launcher->sc_answers.push_back(printed("[SC] ChangeServiceConfig SUCCESS\r\n"));
  // Delayed start is restored by two calls, and this is the second. The message has to say that
  // the first one took effect, because the service is left on plain automatic start.
  launcher->sc_answers.push_back(printed("[SC] ChangeServiceConfig FAILED 87\r\n", 87));
  EXPECT_EQ(toggle(id, true).message,
            "Restored Agent to Automatic but failed to set delayed-auto: [SC] ChangeServiceConfig "
            "FAILED 87");
  // Checked after all four failures. The enable below depends on it too, since without a record it
  // would end with "No saved state".
  EXPECT_NE(state_text().find("svc::Agent"), std::string::npos);

  // Drops the earlier starts, so the comparison of arguments covers the successful restore alone.
  launcher->calls.clear();
  launcher->sc_answers.push_back(printed("[SC] ChangeServiceConfig SUCCESS\r\n"));
  launcher->sc_answers.push_back(printed("[SC] ChangeServiceConfig SUCCESS\r\n"));
  EXPECT_EQ(
      toggle(id, true),
      (StartupToggleResult{id, true, true, "Restored service Agent to AutomaticDelayedStart"}));
  using Args = std::vector<std::vector<std::string>>;
  // sc.exe expects "start=" and its value as separate arguments. Plain automatic start is set
  // first and the delayed mode second.
  EXPECT_EQ(launcher->sc_calls(), (Args{{"config", "Agent", "start=", "auto"},
                                        {"config", "Agent", "start=", "delayed-auto"}}));
  EXPECT_EQ(state_text(), "{\n  \"disabled\": {}\n}");
  EXPECT_NE(audit_text().find("service-disable"), std::string::npos);
}

// Without elevation a service toggle becomes a task for the worker, and the worker's result
// becomes the result of the toggle.
TEST_F(StartupStandIn, ServicesGoToTheElevatedWorkerWhenNotElevated) {
  elevated = false;
  const std::string id = "svc::Agent";
  // Two results are supplied for one task to show which is used: the last one decides both success
  // and message.
  worker_answer.results = {{true, "first"}, {false, "No saved state for service Agent"}};
  EXPECT_EQ(toggle(id, true),
            (StartupToggleResult{id, false, false, "No saved state for service Agent"}));
  ASSERT_EQ(sent.size(), 1u);
  // The task carries the bare service name without the "svc::" prefix, together with the requested
  // state.
  EXPECT_EQ(std::get<elevated::SetServiceEnabled>(sent[0]),
            (elevated::SetServiceEnabled{"Agent", true}));

  // No error and no results either. This must be reported as a failure instead of reading from an
  // empty list.
  worker_answer.results.clear();
  EXPECT_EQ(toggle(id, false).message, "Empty elevated result");
  worker_answer.error = elevated::ElevatedRunError::user_declined();
  EXPECT_EQ(toggle(id, false).message, "Elevation cancelled (UAC declined)");
  // A name the worker would refuse never reaches it.
  EXPECT_EQ(toggle("svc::a'b", false).message, "Invalid service name characters");
  // Three valid toggles were sent; the one with the quote in its name added nothing.
  EXPECT_EQ(sent.size(), 3u);
  // This process neither reads nor writes the state file on that road.
  EXPECT_FALSE(root.ctx().fs->exists(startup_state_path(root.ctx())));
}

// Writing over an unreadable file would throw away the start modes it may still hold. Toggles
// therefore stop before they change anything, both in this process and in the worker's own
// function.
TEST_F(StartupStandIn, AStateFileThatCannotBeReadIsNeverSavedOver) {
  seed(std::string("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\") + kRun +
       "]\r\n\"Foo\"=\"foo.exe\"\r\n");
  // Cut off in the middle of an object, as a partly written file would be.
  const std::string damaged =
      "{\"disabled\":{\"svc::Agent\":{\"kind\":\"service\",\"service_name\":\"Agent\"";
  ASSERT_TRUE(root.ctx().fs->create_directories(
      startup_state_path(root.ctx()).substr(0, startup_state_path(root.ctx()).rfind('\\'))));
  ASSERT_TRUE(root.ctx().fs->write_file(startup_state_path(root.ctx()), damaged));
  const std::string id = std::string("reg::HKCU::") + kRun + "::Foo";
  const StartupToggleResult r = toggle(id, false);
  EXPECT_FALSE(r.ok);
  // Just the beginning is compared; what follows the colon is the detail of the failed read.
  EXPECT_TRUE(r.message.starts_with("startup-state.json cannot be read; it was left unchanged: "))
      << r.message;
  // The state is read before the registry is touched, so the value is still enabled under its own
  // name.
  EXPECT_TRUE(value(RegistryHive::current_user, kRun, "Foo").has_value());
  // Called directly, as the worker would run it. It must refuse with the same message and without
  // starting sc.exe.
  const elevated::ElevatedResult worker =
      run_set_service_enabled_task(root.ctx(), elevated::SetServiceEnabled{"Agent", true});
  EXPECT_FALSE(worker.ok);
  EXPECT_EQ(worker.message, r.message);
  EXPECT_TRUE(launcher->sc_calls().empty());
  EXPECT_EQ(state_text(), damaged);
  // The listing still works, as with an empty state.
  EXPECT_EQ(enumerate_startup_entries(root.ctx(), *registry).size(), 1u);
}

// The emulated registry as a user without administrator rights meets HKLM: readable,
// while every write is refused as Windows refuses it.
class UserRightsRegistry final : public platform::Registry {
 public:
  // Keeps a reference and not a copy, so the wrapped registry has to outlive this object.
  explicit UserRightsRegistry(const platform::Registry& inner) : inner_(inner) {}
  Result<std::unique_ptr<platform::RegistryKey>> open_key(RegistryHive hive,
                                                          std::string_view path) const override {
    // HKLM opens normally here too, so a refusal shows up at the first write and not at the
    // opening.
    return inner_.open_key(hive, path);
  }
  Status create_key(RegistryHive hive, std::string_view path) const override {
    if (hive == RegistryHive::local_machine) return make_error(kDenied);
    return inner_.create_key(hive, path);
  }
  Status set_value(RegistryHive hive, std::string_view path,
                   const RegistryValue& value) const override {
    // Checked before forwarding, so the wrapped registry stays unchanged after a refused write.
    if (hive == RegistryHive::local_machine) return make_error(kDenied);
    return inner_.set_value(hive, path, value);
  }
  Status delete_value(RegistryHive hive, std::string_view path,
                      std::string_view name) const override {
    if (hive == RegistryHive::local_machine) return make_error(kDenied);
    return inner_.delete_value(hive, path, name);
  }
  Status delete_tree(RegistryHive hive, std::string_view path) const override {
    if (hive == RegistryHive::local_machine) return make_error(kDenied);
    return inner_.delete_tree(hive, path);
  }

 private:
  static constexpr const char* kDenied = "Access is denied. (os error 5)";
  const platform::Registry& inner_;
};

// Covers both directions on HKLM: disabling a live value and enabling a renamed one.
TEST_F(StartupStandIn, AnHklmRunValueWithoutRightsIsRefusedAsAKeyThatCannotBeOpenedForWrite) {
  seed(std::string("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\") + kRun +
       "]\r\n\"Tool\"=\"tool.exe\"\r\n\"CorvantixDisabled__Old\"=\"old.exe\"\r\n");
  const UserRightsRegistry user(*registry);
  // Uses its own environment instead of env(), because the registry must be the restricted one.
  // The worker callback returns an empty result; the message expected below is the registry
  // refusal.
  const StartupEnv as_user{
      root.ctx(), user, [] { return false; },
      [](std::vector<elevated::ElevatedTask>) { return elevated::ElevatedRunResult{}; }};
  // The system's "Access is denied" text is replaced by this message, the same one given when the
  // key is missing.
  const std::string cannot = "Cannot open HKLM\\" + std::string(kRun) + " for write (UAC needed?)";
  for (const auto& [name, enabled] : {std::pair<std::string, bool>{"Tool", false}, {"Old", true}}) {
    SCOPED_TRACE(name);
    const std::string id = "reg::HKLM::" + std::string(kRun) + "::" + name;
    EXPECT_EQ(set_startup_entry_enabled(as_user, id, enabled),
              (StartupToggleResult{id, false, !enabled, cannot}));
  }
  EXPECT_TRUE(value(RegistryHive::local_machine, kRun, "Tool").has_value());
  // Both values still have their old names, so the refused rename left neither a copy nor a gap.
  EXPECT_TRUE(value(RegistryHive::local_machine, kRun, "CorvantixDisabled__Old").has_value());
  EXPECT_NE(audit_text().find("Cannot open HKLM"), std::string::npos);
  // Reading is left to the listing, which still shows the value.
  bool listed = false;
  for (const StartupEntry& e : enumerate_startup_entries(root.ctx(), user)) {
    if (e.id == "reg::HKLM::" + std::string(kRun) + "::Tool") listed = true;
  }
  EXPECT_TRUE(listed);
}

// Windows ignores letter case in registry key names, so both spellings address the same value. The
// record has to be filed under one of them, or enabling by the other would miss it.
TEST_F(StartupStandIn, AnIdWithTheRunKeyInOtherLetterCaseKeepsTheListedIdsRecord) {
  seed(std::string("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\") + kRun +
       "]\r\n\"Foo\"=\"C:\\\\foo.exe\"\r\n");
  const std::string listed = std::string("reg::HKCU::") + kRun + "::Foo";
  const std::string lower = "reg::HKCU::software\\microsoft\\windows\\currentversion\\run::Foo";
  const std::string where = "HKCU\\" + std::string(kRun) + "\\Foo";
  // The result repeats the id as the caller wrote it, while the message uses the listed spelling
  // of the key.
  EXPECT_EQ(toggle(lower, false), (StartupToggleResult{lower, true, false, "Disabled " + where}));
  const auto disabled = load_startup_state(root.ctx());
  ASSERT_EQ(disabled.state.disabled.size(), 1u);
  // Filed under the listed spelling although the request used the lower-case one.
  EXPECT_EQ(disabled.state.disabled.begin()->first, listed);
  // Re-enabled through the listed id: no record is left behind.
  EXPECT_EQ(toggle(listed, true), (StartupToggleResult{listed, true, true, "Re-enabled " + where}));
  EXPECT_EQ(state_text(), "{\n  \"disabled\": {}\n}");
  // And the record restores the value through either spelling.
  ASSERT_TRUE(toggle(listed, false).ok);
  ASSERT_TRUE(registry->delete_value(RegistryHive::current_user, kRun, "CorvantixDisabled__Foo"));
  EXPECT_EQ(toggle(lower, true),
            (StartupToggleResult{lower, true, true, "Re-enabled " + where + " (from state)"}));
  EXPECT_EQ(state_text(), "{\n  \"disabled\": {}\n}");
}

}  // namespace
}  // namespace corvantix::startup

namespace corvantix::startup {
namespace {

// The two commands through the command driver on a seeded stand-in.
TEST(StartupDispatch, ListsAndTogglesRunValuesAndShortcutsThroughTheCommands) {
  // Uses no fixture and no fakes: the commands run in child processes that are given this root.
  // The seeded registry and files must therefore be in place before the first child starts.
  testing::TempRoot root;
  auto registry = platform::linux_standin::make_registry(root.host_root());
  ASSERT_TRUE(registry->import_reg(
      std::string("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\") + kRun +
      "]\r\n\"Path\"=hex(2):25,00,41,00,25,00,5c,00,78,00,00,00\r\n"));
  const std::string startup = *root.ctx().env->get("APPDATA") + "\\" + kStartup;
  ASSERT_TRUE(root.ctx().fs->create_directories(startup));
  ASSERT_TRUE(root.ctx().fs->write_file(startup + "\\App.lnk", "L"));
  const std::string reg_id = std::string("reg::HKCU::") + kRun + "::Path";
  const std::string file_id = "file::" + startup + "\\App.lnk";

  // Produces one request as compact JSON on a single line. The id ties the reply to its request.
  auto request = [](int id, const std::string& cmd, wire::Json args) {
    return wire::Json{{"id", id}, {"cmd", cmd}, {"args", std::move(args)}}.dump();
  };
  // Background replies may overtake later calls, so each listing runs in a child of its own.
  std::map<int, wire::Json> replies;
  // Runs one child to its end and files its replies by id, so their order of arrival does not
  // matter. Ids must be unique over all batches, since a repeated one would replace the earlier
  // reply.
  auto drive = [&](const std::vector<std::string>& requests) {
    const testing::ChildRun run = testing::run_driver_child(root, requests);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (const std::string& line : run.out) {
      auto message = wire::parse_json(line);
      // Output that is not JSON or has no id is passed over, so messages that answer no request
      // are ignored.
      if (message && message->contains("id")) replies[message->at("id").get<int>()] = *message;
    }
  };
  drive({request(1, "list_startup_entries", wire::Json::object())});
  drive({request(2, "set_startup_entry_enabled", {{"id", reg_id}, {"enabled", false}}),
         request(3, "set_startup_entry_enabled", {{"id", file_id}, {"enabled", false}})});
  drive({request(4, "list_startup_entries", wire::Json::object())});
  // The last request of this batch leaves out "enabled", to show that a missing argument gives an
  // error reply.
  drive({request(5, "set_startup_entry_enabled", {{"id", reg_id}, {"enabled", true}}),
         request(6, "set_startup_entry_enabled", {{"id", file_id}, {"enabled", true}}),
         request(7, "set_startup_entry_enabled", {{"id", reg_id}})});
  // One reply for each request, including the faulty one. A lost reply stops the test here, before
  // the lookups below could create empty entries in the map.
  ASSERT_EQ(replies.size(), 7u);
  auto ids_and_states = [](const wire::Json& list) {
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& e : list) out.emplace_back(e.at("id"), e.at("enabled"));
    return out;
  };
  using States = std::vector<std::pair<std::string, bool>>;
  // The order is compared as well: registry values come before startup files.
  EXPECT_EQ(ids_and_states(replies[1].at("ok")), (States{{reg_id, true}, {file_id, true}}));
  EXPECT_EQ(replies[2].at("ok").dump(),
            wire::Json({{"id", reg_id},
                        {"ok", true},
                        {"enabled", false},
                        {"message", "Disabled HKCU\\" + std::string(kRun) + "\\Path"}})
                .dump());
  EXPECT_EQ(replies[3].at("ok").at("ok"), true);
  // Same ids in the same order as before the disable, with just the state changed, so a client can
  // use the id from either listing.
  EXPECT_EQ(ids_and_states(replies[4].at("ok")), (States{{reg_id, false}, {file_id, false}}));
  EXPECT_EQ(replies[5].at("ok").at("message"), "Re-enabled HKCU\\" + std::string(kRun) + "\\Path");
  EXPECT_EQ(replies[6].at("ok").at("message"), "Re-enabled " + startup + "\\App.lnk");
  // The missing argument is reported as a command error, not as a toggle result with ok set to
  // false.
  EXPECT_TRUE(replies[7].contains("err"));

  // Back byte for byte, with its type.
  auto key = registry->open_key(platform::RegistryHive::current_user, kRun);
  ASSERT_TRUE(key);
  auto values = (*key)->values();
  ASSERT_TRUE(values);
  // Exactly one value means that no copy with the disabling prefix was left beside the restored
  // one.
  ASSERT_EQ(values->size(), 1u);
  EXPECT_EQ((*values)[0],
            platform::registry_text_value("Path", "%A%\\x", platform::reg_type::expand_sz));
  EXPECT_TRUE(root.ctx().fs->exists(startup + "\\App.lnk"));
  const std::string audit =
      root.ctx().fs->read_file(cleanup::audit_log_path(root.ctx())).value_or("");
  // Requests 2, 3, 5 and 6 are audited. The listings add no line, and neither does the request
  // with the missing argument.
  EXPECT_EQ(std::count(audit.begin(), audit.end(), '\n'), 4);
  EXPECT_NE(audit.find("startup-disable"), std::string::npos);
  EXPECT_NE(audit.find("startup-enable"), std::string::npos);
}

}  // namespace
}  // namespace corvantix::startup
