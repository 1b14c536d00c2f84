// The startup manager's scripts run by real PowerShell: the task and service cmdlets are
// stubs answering recorded objects, the services' DelayedAutostart a key of the fake
// registry, and the product's own code reads what the scripts print.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/powershell_literal.h"
#include "platform/linux/pwsh/real_powershell.h"
#include "platform/registry.h"
#include "startup/startup_entries.h"
#include "startup/startup_toggle.h"
#include "startup/state_file.h"
#include "support/temp_root.h"
#include "wire/record.h"

namespace corvantix::startup {
namespace {

// A recorded scheduled task: its trigger's CIM class, its first action.
std::string task(const std::string& folder, const std::string& name, const std::string& trigger,
                 const std::string& state, const std::string& execute,
                 const std::string& arguments) {
  // Builds a PowerShell expression, not a call. Every value passed in goes through
  // powershell_single_quoted, so a hostile name stays one literal in the stub, and a difference
  // seen later comes from the product's script. The fixed author is what the tests expect as
  // publisher.
  return "[pscustomobject]@{ TaskPath = " + powershell_single_quoted(folder) +
         "; TaskName = " + powershell_single_quoted(name) +
         "; Author = 'Vendor'; State = " + powershell_single_quoted(state) +
         "; Triggers = @([pscustomobject]@{ CimClass = [pscustomobject]@{ CimClassName = " +
         powershell_single_quoted(trigger) +
         " } }); Actions = @([pscustomobject]@{ Execute = " + powershell_single_quoted(execute) +
         "; Arguments = " + powershell_single_quoted(arguments) + " }) }";
}

// The display name is the name with Shown before it, so a test can tell the two apart: Spooler
// must come back with the note Shown Spooler.
std::string service(const std::string& name, const std::string& mode) {
  return "[pscustomobject]@{ Name = " + powershell_single_quoted(name) +
         "; DisplayName = 'Shown ' + " + powershell_single_quoted(name) +
         "; StartMode = " + powershell_single_quoted(mode) +
         "; PathName = 'C:\\svc.exe'; State = 'Running'; StartName = 'LocalSystem' }";
}

// Get-ScheduledTask answers `tasks`, Get-CimInstance `services` (each a PowerShell
// expression: @() for none, $null for nothing at all).
std::string listing_stubs(const std::string& tasks, const std::string& services) {
  // Both expressions are pasted unquoted into script blocks. The stubs ignore their arguments and
  // give the same answer to every query, so picking the right task is left to the script.
  return "New-Stub 'Get-ScheduledTask' { " + tasks +
         " }\n"
         "New-Stub 'Get-ScheduledTaskInfo' { [pscustomobject]@{ LastRunTime = $null } }\n"
         "New-Stub 'Get-CimInstance' { " +
         services + " }\n";
}

class PwshStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!probe_.available()) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";
  }
  // The last callback drops the elevated tasks it is given and returns a default result, so
  // nothing is run through it.
  StartupEnv env() {
    return {root_.ctx(), *registry_, [] { return true; },
            [](std::vector<elevated::ElevatedTask>) { return elevated::ElevatedRunResult{}; }};
  }
  // Keeps one source's entries in the order they were enumerated. Each is encoded to JSON, so one
  // comparison covers every field of the record.
  std::vector<std::string> listed(std::string_view source) {
    std::vector<std::string> out;
    for (const StartupEntry& e : enumerate_startup_entries(root_.ctx(), *registry_)) {
      if (e.source == source) out.push_back(wire::encode(e));
    }
    return out;
  }

  // Must stay the first member: the registry and the probe below are both built from it.
  testing::TempRoot root_;
  // The registry the C++ code is handed. The scripts work on the harness's registry.json instead,
  // so keys the scripts are to see are seeded with Set-StubKey.
  std::unique_ptr<platform::linux_standin::EmulatedRegistry> registry_ =
      platform::linux_standin::make_registry(root_.host_root());
  testing::RealPowerShell probe_{root_, ""};
};

TEST_F(PwshStartup, LogonTasksInEveryShapeTheScriptPrints) {
  const std::string logon =
      task("\\Vendor\\", "Up", "MSFT_TaskLogonTrigger", "Ready", "up.exe", "--quiet");
  const std::string daily =
      task("\\Vendor\\", "Daily", "MSFT_TaskDailyTrigger", "Ready", "daily.exe", "");
  const std::string off = task("\\", "Off", "MSFT_TaskLogonTrigger", "Disabled", "off.exe", "");
  // The id is task:: followed by folder and name, with the backslashes doubled by JSON. The
  // command joins program and arguments with a space.
  const std::string up =
      R"({"id":"task::\\Vendor\\Up","name":"Up","publisher":"Vendor","command":"up.exe --quiet",)"
      R"("source":"Scheduled Task","sourceDetail":"Logon Trigger","enabled":true,)"
      R"("risk":"low","icon":"⏰","note":null})";
  // With empty arguments the command is off.exe with no space after it, and the state Disabled
  // gives enabled false.
  const std::string disabled =
      R"({"id":"task::\\Off","name":"Off","publisher":"Vendor","command":"off.exe",)"
      R"("source":"Scheduled Task","sourceDetail":"Logon Trigger","enabled":false,)"
      R"("risk":"low","icon":"⏰","note":null})";
  // PowerShell hands on a single result as a bare object, several as a list and none as nothing,
  // so the reading code has to cope with each shape. In the second case the daily task must drop
  // out and the other two keep their order.
  struct Case {
    const char* label;
    std::string tasks;
    std::vector<std::string> entries;
  } cases[] = {
      {"one task: one object", logon, {up}},
      {"several, one without a logon trigger", logon + ", " + daily + ", " + off, {up, disabled}},
      {"none", "@()", {}},
      {"nothing at all", "$null", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::RealPowerShell pwsh{root_, listing_stubs(c.tasks, "@()")};
    EXPECT_EQ(listed("Scheduled Task"), c.entries);
    EXPECT_EQ(pwsh.errors(), "");
  }
}

TEST_F(PwshStartup, AutoServicesWithTheirDelayedStartFromTheRegistry) {
  // Spooler has no registry key and must be Automatic; Agent has DelayedAutostart 1 and must be
  // AutomaticDelayedStart. Handy starts manually and is left out, which makes two entries of three
  // services.
  const std::string stubs =
      listing_stubs("@()", "@(" + service("Spooler", "Auto") + ", " + service("Agent", "Auto") +
                               ", " + service("Handy", "Manual") + ")") +
      "Set-StubKey 'HKLM:\\SYSTEM\\CurrentControlSet\\Services\\Agent' @{ DelayedAutostart = 1 "
      "}\n";
  testing::RealPowerShell pwsh{root_, stubs};
  const std::vector<std::string> entries = listed("Service");
  // Has to stop the test on a wrong count, since both entries are indexed below.
  ASSERT_EQ(entries.size(), 2u) << pwsh.errors();
  EXPECT_NE(entries[0].find(R"("id":"svc::Spooler")"), std::string::npos) << entries[0];
  EXPECT_NE(entries[0].find(R"("sourceDetail":"Automatic")"), std::string::npos) << entries[0];
  EXPECT_NE(entries[0].find(R"("note":"Shown Spooler")"), std::string::npos) << entries[0];
  EXPECT_NE(entries[1].find(R"("sourceDetail":"AutomaticDelayedStart")"), std::string::npos)
      << entries[1];
  const auto cim = pwsh.calls_of("Get-CimInstance");
  // One query has to serve all services; a query for each would show up as more calls.
  ASSERT_EQ(cim.size(), 1u);
  EXPECT_EQ(cim[0]["args"], wire::Json::parse(R"(["-ClassName","Win32_Service","-ErrorAction",
                                                  "SilentlyContinue"])"));
  EXPECT_EQ(pwsh.errors(), "");
}

// Task names and service names from outside: each stub sees exactly the value, and
// nothing else runs.
TEST_F(PwshStartup, HostileTaskNamesReachTheCmdletsWhole) {
  for (const std::string& name : testing::hostile_values()) {
    SCOPED_TRACE(name);
    // Enabling and disabling go through different cmdlets, so each name is tried both ways.
    for (bool enabled : {false, true}) {
      // The second task has the same folder and the name with a 2 added. A script that matched by
      // prefix or pattern would pass on both tasks and fail the count of one input.
      const std::string stubs =
          listing_stubs(
              "@(" + task("\\Vendor\\", name, "MSFT_TaskLogonTrigger", "Ready", "x.exe", "") +
                  ", " +
                  task("\\Vendor\\", name + "2", "MSFT_TaskLogonTrigger", "Ready", "x.exe", "") +
                  ")",
              "@()") +
          "New-Stub 'Enable-ScheduledTask'\nNew-Stub 'Disable-ScheduledTask'\n";
      testing::RealPowerShell pwsh{root_, stubs};
      // The name goes into the id unescaped, as in task::\Vendor\O'Brien; quoting it for the
      // script is up to the code under test.
      const std::string id = "task::\\Vendor\\" + name;
      const StartupToggleResult result = set_startup_entry_enabled(env(), id, enabled);
      EXPECT_TRUE(result.ok) << result.message << "\n" << pwsh.errors();
      const auto calls = pwsh.calls_of(enabled ? "Enable-ScheduledTask" : "Disable-ScheduledTask");
      ASSERT_EQ(calls.size(), 1u);
      // The task reaches the cmdlet through the pipeline, so it is found under input and not under
      // args.
      ASSERT_EQ(calls[0]["input"].size(), 1u);
      EXPECT_EQ(calls[0]["input"][0]["TaskName"], name);
      EXPECT_EQ(calls[0]["input"][0]["TaskPath"], "\\Vendor\\");
      EXPECT_EQ(pwsh.calls_of("Invoke-Breakout").size(), 0u);
    }
  }
}

// The name as a WQL literal holds it: backslash and quote each behind a backslash.
std::string wql_literal(const std::string& name) {
  std::string out = "'";
  for (char c : name) {
    // O'Brien becomes 'O\'Brien' and back\slash becomes 'back\\slash'. The curly quotes pass
    // unchanged.
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

TEST_F(PwshStartup, ServiceStartModeReadsTheNamedServiceWhateverTheName) {
  // sc.exe of the stand-in: reports success whatever it is asked.
  const std::filesystem::path sc =
      testing::host_path(root_, root_.ctx().processes->system_program("sc.exe"));
  std::ofstream(sc) << "#!/bin/sh\necho '[SC] ChangeServiceConfig SUCCESS'\n";
  std::filesystem::permissions(sc, std::filesystem::perms::owner_all);
  std::vector<std::string> names = testing::hostile_values();
  // No hostile value holds a backslash, so this name is the one that tries the doubling in
  // wql_literal.
  names.push_back("back\\slash");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Auto together with DelayedAutostart 1 must be read as AutomaticDelayedStart. If the script
    // missed the key because of its name, the recorded type would differ.
    const std::string stubs =
        "New-Stub 'Get-CimInstance' { " + service(name, "Auto") + " }\n" + "Set-StubKey " +
        powershell_single_quoted("HKLM:\\SYSTEM\\CurrentControlSet\\Services\\" + name) +
        " @{ DelayedAutostart = 1 }\n";
    testing::RealPowerShell pwsh{root_, stubs};
    // A new state for each name, so the record found below comes from this call.
    StateFile state;
    // Disabling has to note how the service started before, so the start mode is read through
    // PowerShell, and sc.exe then reports the change as done.
    const auto outcome = set_service_enabled(root_.ctx(), name, false, state);
    ASSERT_TRUE(outcome) << outcome.error();
    // at() throws when no record was made under svc:: and the name; get_if gives null when the
    // record is of another kind.
    const auto* record = std::get_if<ServiceRecord>(&state.disabled.at("svc::" + name));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->original_start_type, "AutomaticDelayedStart") << pwsh.errors();
    EXPECT_TRUE(record->original_delayed_auto_start);
    const auto cim = pwsh.calls_of("Get-CimInstance");
    ASSERT_EQ(cim.size(), 1u) << pwsh.errors();
    // The fourth argument is the filter. For O'Brien it reads Name='O\'Brien'.
    EXPECT_EQ(cim[0]["args"][3], "Name=" + wql_literal(name));
    const auto reads = pwsh.calls_of("Get-ItemProperty");
    ASSERT_EQ(reads.size(), 1u) << pwsh.errors();
    // The registry path takes the name as it is: the backslashes added for the WQL filter must not
    // appear here.
    EXPECT_EQ(reads[0]["args"][0], "HKLM:\\SYSTEM\\CurrentControlSet\\Services\\" + name);
    EXPECT_EQ(pwsh.calls_of("Invoke-Breakout").size(), 0u);
    EXPECT_EQ(pwsh.errors(), "");
  }
}

}  // namespace
}  // namespace corvantix::startup
