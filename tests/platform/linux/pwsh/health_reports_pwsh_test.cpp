// The boot report and the drift snapshot's service and task listings run by real
// PowerShell over stub cmdlets, their output read by the product's own code.
#include <gtest/gtest.h>

#include "core/winpath.h"
#include "health/boot_report.h"
#include "health/drift_snapshot.h"
#include "platform/linux/pwsh/real_powershell.h"
#include "support/temp_root.h"

namespace corvantix::health {
namespace {

// Windows PowerShell writes redirected output in the console's OEM code page (437 on an
// English system) unless the script sets another; pwsh on Linux would write UTF-8.
constexpr std::string_view kOemConsole =
    "[Console]::OutputEncoding = [System.Text.Encoding]::GetEncoding(437)\n";

// An event as Get-WinEvent answers it: its id, its creation time and ToXml() giving the
// event's XML with one Data element per entry of $Data.
constexpr std::string_view kEvents = R"ps(
function global:New-StubEvent([int]$Id, [datetime]$Time, [hashtable]$Data) {
  $fields = foreach ($k in ($Data.Keys | Sort-Object)) {
    "<Data Name='" + [System.Security.SecurityElement]::Escape($k) + "'>" +
      [System.Security.SecurityElement]::Escape([string]$Data[$k]) + '</Data>'
  }
  $xml = "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System><EventID>" +
    $Id + '</EventID></System><EventData>' + ($fields -join '') + '</EventData></Event>'
  $event = [pscustomobject]@{ Id = $Id; TimeCreated = $Time }
  $event | Add-Member -MemberType ScriptMethod -Name ToXml -Value { $xml }.GetNewClosure()
  $event
}
$global:StubBoots = @()
$global:StubSlowdowns = @()
New-Stub 'Get-WinEvent' {
  if ((Get-StubArgument $args 'FilterXPath') -eq '*[System[(EventID=100)]]') { $global:StubBoots } else { $global:StubSlowdowns }
}
)ps";

// Feeds recorded events through the stub and compares the report's boots, slowdowns and figures,
// then the two queries themselves, since the stub tells them apart by the XPath text alone.
TEST(PwshBootReport, TheEventsAreReadIntoTheReportInEveryShape) {
  // "Grüße", a quoted word and two Japanese characters in UTF-8. Code page 437 lacks the Japanese
  // ones, so the name survives only if the script sets its own output encoding. The literal is
  // split because "\x9F" followed by "e" would be read as one longer hex escape.
  const std::string name =
      "Gr\xC3\xBC\xC3\x9F"
      "e \"Helper\" \xE6\x97\xA5\xE6\x9C\xAC";
  struct Case {
    std::string name;
    std::string events;
    // Boot times in milliseconds, in the order the report must keep.
    std::vector<std::uint64_t> boots;
    std::vector<std::string> slowdowns;  // category + " " + name + " " + impact
    // A whole number, rounded down: 40001 and 20000 average 30000.5 and give 30000.
    std::uint64_t average;
  };
  // A single event reaches the script as a bare object, not an array, hence the case with one of
  // each. In the last case the boot with time 0 is dropped and an empty BootPostBootTime does no
  // harm. Spooler has an empty TotalTime, so its Duration of 2500 counts. Event 106 has no name,
  // and Search has an EndTime of 0: both are left out. The rest is ordered 2500, 1200, 800.
  const std::vector<Case> cases = {
      {"no events at all",
       "New-Stub 'Get-WinEvent' { Write-Error -Message 'No events were found that match the "
       "specified selection criteria.' -Category ObjectNotFound }",
       {},
       {},
       0},
      {"one of each, unwrapped from their arrays, a name beyond ASCII",
       "$global:StubBoots = New-StubEvent 100 ([datetime]'2026-12-01T08:00:00') @{ BootTime = "
       "30000; MainPathBootTime = 20000; BootPostBootTime = 10000 }\n"
       "$global:StubSlowdowns = New-StubEvent 101 ([datetime]'2026-12-01T08:00:00') @{ "
       "FriendlyName = '" +
           name + "'; TotalTime = 5000 }",
       {30000},
       {"Application " + name + " 5000"},
       30000},
      {"several: a boot without time left out, slowdowns by impact, nameless ones left out",
       "$global:StubBoots = @(\n"
       "  (New-StubEvent 100 ([datetime]'2026-12-03T08:00:00') @{ BootTime = 40001; "
       "MainPathBootTime = 30000 }),\n"
       "  (New-StubEvent 100 ([datetime]'2026-12-02T08:00:00') @{ BootTime = 0 }),\n"
       "  (New-StubEvent 100 ([datetime]'2026-12-01T08:00:00') @{ BootTime = 20000; "
       "BootPostBootTime = '' }))\n"
       "$global:StubSlowdowns = @(\n"
       "  (New-StubEvent 102 ([datetime]'2026-12-03T08:00:00') @{ FriendlyName = 'disk.sys'; "
       "InitTime = 800 }),\n"
       "  (New-StubEvent 103 ([datetime]'2026-12-03T08:00:00') @{ Name = 'Spooler'; TotalTime = "
       "''; Duration = 2500 }),\n"
       "  (New-StubEvent 106 ([datetime]'2026-12-03T08:00:00') @{ TotalTime = 9000 }),\n"
       "  (New-StubEvent 110 ([datetime]'2026-12-03T08:00:00') @{ NameString = 'Search'; "
       "FriendlyName = 'other'; EndTime = 0 }),\n"
       "  (New-StubEvent 109 ([datetime]'2026-12-03T08:00:00') @{ NameString = 'App'; EndTime = "
       "1200 }))",
       {40001, 20000},
       {"Service Spooler 2500", "Application App 1200", "Driver disk.sys 800"},
       30000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRoot root;
    // The order matters: kEvents defines New-StubEvent and empties both lists, so the case's text
    // has to follow it. The first case also replaces the Get-WinEvent stub, and the later
    // definition wins.
    testing::RealPowerShell pwsh{root, std::string(kOemConsole) + std::string(kEvents) + c.events};
    if (!pwsh.available()) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";

    const BootReport report = collect_boot_report(root.ctx());

    std::vector<std::uint64_t> boots;
    for (const BootEvent& e : report.events) {
      boots.push_back(e.boot_time_ms);
      EXPECT_TRUE(e.timestamp.starts_with("2026-12-0")) << e.timestamp;
    }
    EXPECT_EQ(boots, c.boots);
    std::vector<std::string> slowdowns;
    for (const BootDegradation& d : report.degradations) {
      slowdowns.push_back(d.category + " " + d.name + " " + std::to_string(d.impact_ms));
    }
    EXPECT_EQ(slowdowns, c.slowdowns);
    EXPECT_EQ(report.average_ms, c.average);
    // The last boot is the first in the list, as the events come newest first; without boots it is
    // 0, and front() must not be called.
    EXPECT_EQ(report.last_ms, c.boots.empty() ? 0 : c.boots.front());
    if (!report.events.empty()) {
      // The case with one boot has a MainPathBootTime of 20000; in the one with two, the newest
      // boot has 30000.
      EXPECT_EQ(report.events[0].main_path_ms, c.boots.size() == 1 ? 20000u : 30000u);
    }

    const std::vector<wire::Json> queries = pwsh.calls_of("Get-WinEvent");
    // Holds for the case without events too: a first query that fails must not keep the second
    // from being made.
    ASSERT_EQ(queries.size(), 2u);
    const std::string log = "Microsoft-Windows-Diagnostics-Performance/Operational";
    EXPECT_EQ(
        queries[0]["args"],
        wire::Json::parse(
            R"(["-LogName",")" + log +
            R"(","-MaxEvents",200,"-FilterXPath","*[System[(EventID=100)]]","-ErrorAction","Stop"])"));
    // The ids here are the sources of the categories: among those tried, 101 and 109 give
    // Application, 102 Driver and 103 Service.
    EXPECT_EQ(queries[1]["args"],
              wire::Json::parse(
                  R"(["-LogName",")" + log + R"(","-MaxEvents",400,"-FilterXPath",)" +
                  R"("*[System[(EventID=101 or EventID=102 or EventID=103 or )" +
                  R"(EventID=106 or EventID=109 or EventID=110)]]","-ErrorAction","Stop"])"));
  }
}

// Stands in for the apps, startup entries and drivers with empty lists, so the snapshot needs
// PowerShell for services and tasks alone and the call counts below stay exact.
DriftSources no_other_sources() {
  return {[] { return std::vector<apps::InstalledApp>{}; },
          [] { return std::vector<startup::StartupEntry>{}; },
          [] { return std::vector<drivers::DriverEntry>{}; }};
}

// Takes the snapshot, reads the written file back through the same context and parses it, so the
// lines are checked as they were stored and not just as they were collected.
TEST(PwshDriftSnapshot, ServicesAndTasksAreReadIntoTheSnapshotsLinesInEveryShape) {
  // Holds characters that code page 437 lacks, as in the boot report test, and is split for the
  // same reason.
  const std::string name =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE6\x97\xA5\xE6\x9C\xAC";
  struct Case {
    std::string name;
    std::string stubs;
    // One line per service: name, display name and start type between bars.
    std::vector<std::string> services;
    // Path and name of the task run together, then state and author: "\Corvantix\" and the name
    // make the first field.
    std::vector<std::string> tasks;
  };
  // A listing that answers $null must count as no tasks, not as one with empty fields. An empty
  // field keeps its bar: service B without a display name gives "B||Disabled", and a task whose
  // author is $null ends in "Ready|".
  const std::vector<Case> cases = {
      {"none", "New-Stub 'Get-Service' { }\nNew-Stub 'Get-ScheduledTask' { $null }", {}, {}},
      {"one of each, unwrapped, beyond ASCII",
       "New-Stub 'Get-Service' { [pscustomobject]@{ Name = 'Spooler'; DisplayName = '" + name +
           "'; StartType = 'Automatic' } }\n"
           "New-Stub 'Get-ScheduledTask' { [pscustomobject]@{ TaskPath = '\\Corvantix\\'; "
           "TaskName = '" +
           name + "'; State = 'Ready'; Author = $null } }",
       {"Spooler|" + name + "|Automatic"},
       {"\\Corvantix\\" + name + "|Ready|"}},
      {"several",
       "New-Stub 'Get-Service' { [pscustomobject]@{ Name = 'A'; DisplayName = 'Alpha'; StartType "
       "= 'Manual' }; [pscustomobject]@{ Name = 'B'; DisplayName = ''; StartType = 'Disabled' } }\n"
       "New-Stub 'Get-ScheduledTask' { [pscustomobject]@{ TaskPath = '\\'; TaskName = 'One'; "
       "State = 'Disabled'; Author = 'Ann' }; [pscustomobject]@{ TaskPath = '\\Microsoft\\'; "
       "TaskName = 'Two'; State = 'Running'; Author = 'Microsoft Corporation' } }",
       {"A|Alpha|Manual", "B||Disabled"},
       {"\\One|Disabled|Ann", "\\Microsoft\\Two|Running|Microsoft Corporation"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRoot root;
    // The code page is set before the script runs, so a script that relied on the default would
    // garble the name.
    testing::RealPowerShell pwsh{root, std::string(kOemConsole) + c.stubs};
    if (!pwsh.available()) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";

    const DriftSnapshotSummary summary = take_drift_snapshot(root.ctx(), no_other_sources());
    auto text = root.ctx().fs->read_file(summary.file);
    ASSERT_TRUE(text) << summary.file;
    // Kept as a Result and asserted next, because the lines below reach into the snapshot.
    Result<DriftSnapshot> snapshot = parse_drift_snapshot(*text);
    ASSERT_TRUE(snapshot) << snapshot.error();
    EXPECT_EQ(snapshot->services, c.services);
    EXPECT_EQ(snapshot->tasks, c.tasks);
    // The summary carries its own counts, which have to agree with the lines in the file.
    EXPECT_EQ(summary.services, c.services.size());
    EXPECT_EQ(summary.tasks, c.tasks.size());

    ASSERT_EQ(pwsh.calls_of("Get-Service").size(), 1u);
    // No argument at all: the listing asks for every service and leaves nothing to a filter.
    EXPECT_EQ(pwsh.calls_of("Get-Service")[0]["args"], wire::Json::array());
    ASSERT_EQ(pwsh.calls_of("Get-ScheduledTask").size(), 1u);
    EXPECT_EQ(pwsh.calls_of("Get-ScheduledTask")[0]["args"],
              wire::Json::parse(R"(["-ErrorAction","SilentlyContinue"])"));
    EXPECT_EQ(pwsh.errors(), "");
  }
}

}  // namespace
}  // namespace corvantix::health
