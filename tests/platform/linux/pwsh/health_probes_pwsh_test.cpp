// The health probes run by real PowerShell over stub cmdlets: each script's output as the
// product's runner returns it, and the card the product's reader makes of it.
#include <gtest/gtest.h>

#include <chrono>

#include "health/hardware_probes.h"
#include "health/probe_runner.h"
#include "health/probe_scripts.h"
#include "health/system_probes.h"
#include "platform/linux/pwsh/real_powershell.h"
#include "support/temp_root.h"

namespace corvantix::health {
namespace {

// Runs each probe script twice or more where its source can answer in different ways, and checks
// the text it prints and the card made from that text. A case names the script by id, sets up the
// stubs and pairs them with the expected output and the reader function. The script is looked up
// by that id and run with a long limit, and its output goes straight to the reader, so script and
// reader are tested as a pair that must agree on the format.
constexpr std::string_view kNoEvents =
    "New-Stub 'Get-WinEvent' { Write-Error -Message 'No events were found that match the "
    "specified selection criteria.' -ErrorId 'NoMatchingEventsFound' -Category ObjectNotFound }\n";

TEST(PwshHealthProbes, EachScriptPrintsWhatItsReaderTakes) {
  // One machine state and what must come of it; id serves both to find the script and to check the
  // card.
  struct Case {
    std::string id;
    // PowerShell text run before the script. The second "updates" case leaves it empty, so no
    // update session is set up and the script must answer ERR.
    std::string stubs;
    // The star is for output that depends on today's date: the crash probe prints "1|" and then a
    // date, of which just the "20" is fixed.
    std::string output;  // a trailing "*" matches any rest
    HealthMetric (*reader)(ProbeOutput);
  };
  // Memory comes in KB: 16777216 total and 4194304 free are 16 and 4 GB, so 75 % is used. The
  // 500107862016-byte drive is 465.8 GB, and drive X: of size 0 is left out. A battery holding
  // 40000 of 50000 gives 80. An uptime of 3.5 days is printed as 3, not rounded up. Of two
  // crashes, the one 40 days old is not counted. Temperatures are tenths of a kelvin: the higher,
  // 3232, is 323.2 K or about 50 °C.
  const std::vector<Case> cases = {
      {"memory",
       "New-Stub 'Get-CimInstance' { [pscustomobject]@{ TotalVisibleMemorySize = 16777216; "
       "FreePhysicalMemory = 4194304 } }",
       "75|16|4", read_memory_metric},
      {"drives",
       "New-Stub 'Get-CimInstance' { [pscustomobject]@{ DeviceID = 'C:'; Size = 500107862016; "
       "FreeSpace = 100021572403 }; [pscustomobject]@{ DeviceID = 'X:'; Size = 0; FreeSpace = 0 } "
       "}",
       R"([{"letter":"C:","sizeGb":465.8,"freeGb":93.2,"usedPct":80.0}])", read_drives_metric},
      {"drives", "New-Stub 'Get-CimInstance' { }", "[]", read_drives_metric},
      {"battery",
       "New-Stub 'Get-CimInstance' { if ((Get-StubArgument $args 'ClassName') -eq "
       "'BatteryStaticData') { [pscustomobject]@{ DesignedCapacity = 50000 } } else { "
       "[pscustomobject]@{ FullChargedCapacity = 40000 } } }",
       "80|50000|40000", read_battery_metric},
      {"battery", "New-Stub 'Get-CimInstance' { throw 'Not supported' }", "NONE",
       read_battery_metric},
      {"drivers",
       "New-Stub 'Get-PnpDevice' { [pscustomobject]@{ FriendlyName = 'USB Device' }; "
       "[pscustomobject]@{ FriendlyName = 'Audio' } }",
       "2|USB Device | Audio", read_drivers_metric},
      {"drivers",
       "New-Stub 'Get-PnpDevice' { Write-Error -Message 'No matching Win32_PnPEntity objects' "
       "-Category ObjectNotFound }",
       "0|", read_drivers_metric},
      {"reboot",
       "Set-StubKey 'HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto "
       "Update\\RebootRequired'\n"
       "New-Stub 'Get-CimInstance' { [pscustomobject]@{ LastBootUpTime = (Get-Date).AddDays(-3.5) "
       "} }",
       "True|3", read_reboot_metric},
      {"reboot",
       "Set-StubKey 'HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Session Manager' @{ Other = 1 }\n"
       "New-Stub 'Get-CimInstance' { [pscustomobject]@{ LastBootUpTime = (Get-Date).AddHours(-2) } "
       "}",
       "False|0", read_reboot_metric},
      {"updates",
       "$global:StubComObjects['Microsoft.Update.Session'] = {\n"
       "  $searcher = [pscustomobject]@{}\n"
       "  $searcher | Add-Member -MemberType ScriptMethod -Name Search -Value { param($c) "
       "Write-StubCall 'Search' @($c); [pscustomobject]@{ Updates = @([pscustomobject]@{ Type = 1 "
       "}, [pscustomobject]@{ Type = 2 }, [pscustomobject]@{ Type = 2 }) } }\n"
       "  $session = [pscustomobject]@{ Searcher = $searcher }\n"
       "  $session | Add-Member -MemberType ScriptMethod -Name CreateUpdateSearcher -Value { "
       "$this.Searcher }\n"
       "  $session\n"
       "}",
       "1|2", read_updates_metric},
      {"updates", "", "ERR", read_updates_metric},
      {"defender",
       "New-Stub 'Get-CimInstance' { [pscustomobject]@{ displayName = 'Windows Defender'; "
       "productState = 397568 }; [pscustomobject]@{ displayName = 'Other AV'; productState = "
       "266240 } }\n"
       "New-Stub 'Get-MpComputerStatus' { [pscustomobject]@{ RealTimeProtectionEnabled = $true; "
       "AntivirusSignatureAge = 2 } }",
       "MPSTATUS|1|2|Other AV", read_defender_metric},
      {"defender",
       "New-Stub 'Get-CimInstance' { throw 'Invalid namespace' }\n"
       "New-Stub 'Get-MpComputerStatus' { throw 'The service is not running' }",
       "MPERR|", read_defender_metric},
      {"bsod", std::string(kNoEvents), "0|", read_bsod_metric},
      {"bsod",
       "New-Stub 'Get-WinEvent' { [pscustomobject]@{ TimeCreated = (Get-Date).AddDays(-2) }; "
       "[pscustomobject]@{ TimeCreated = (Get-Date).AddDays(-40) } }",
       "1|20*", read_bsod_metric},
      {"thermal",
       "New-Stub 'Get-WinEvent' { [pscustomobject]@{ Id = 37 }; [pscustomobject]@{ Id = 55 } }\n"
       "New-Stub 'Get-CimInstance' { [pscustomobject]@{ CurrentTemperature = 3010 }; "
       "[pscustomobject]@{ CurrentTemperature = 3232 } }",
       "50|2", read_thermal_metric},
      {"thermal", std::string(kNoEvents) + "New-Stub 'Get-CimInstance' { throw 'Not supported' }",
       "-1|0", read_thermal_metric},
  };
  testing::TempRoot root;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id + ": " + c.stubs);
    // The stubs belong to one case: a new RealPowerShell for each keeps a Get-CimInstance stub
    // from answering the next script.
    testing::RealPowerShell pwsh{root, c.stubs};
    if (!pwsh.available()) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";
    const std::string_view script = probe_script(c.id);
    // An id that matches no script stops the test here rather than running nothing.
    ASSERT_FALSE(script.empty());

    // The probes' own time limit is not what is tested here: a loaded machine may take
    // longer than it to start PowerShell.
    const std::optional<std::string> output =
        run_probe_script(root.ctx(), script, std::chrono::minutes(3));

    // A run that gave no output must end the test, since the pointer is used below.
    ASSERT_TRUE(output.has_value()) << pwsh.errors();
    if (c.output.ends_with('*')) {
      // Cuts the star off and compares the start alone: "1|20*" accepts "1|2026-12-01".
      EXPECT_TRUE(output->starts_with(c.output.substr(0, c.output.size() - 1))) << *output;
    } else {
      EXPECT_EQ(*output, c.output);
    }
    // The reader gets a view of the output string, which has to live until the card is made.
    const HealthMetric metric = c.reader(std::string_view(*output));
    EXPECT_EQ(metric.id, c.id);
    // Holds for the failure answers too: NONE, ERR and "MPERR|" must still give a card with
    // something to show.
    EXPECT_NE(metric.value, "") << serialize_health_metric(metric);
    // Some stubs throw or write errors on purpose; the scripts have to handle these themselves and
    // leave nothing here.
    EXPECT_EQ(pwsh.errors(), "");
  }
}

}  // namespace
}  // namespace corvantix::health
