// The disk-health and network probes run by real PowerShell over stub cmdlets and a
// stand-in ping: each script's output as the product's runner returns it, the card the
// product's reader makes of it, and what the stubs were asked.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/text.h"
#include "health/hardware_probes.h"
#include "health/probe_runner.h"
#include "health/probe_scripts.h"
#include "platform/linux/pwsh/real_powershell.h"
#include "support/temp_root.h"

namespace corvantix::health {
namespace {

// One stub call expected: the command and its arguments as the record shows them.
struct Call {
  std::string command;
  std::vector<std::string> args;
};

// One run of the disk probe: output is the raw line the script must print, and status, value and
// detail are the card read from that line. "WMI|0/2||C", for instance, becomes "ok", "Healthy" and
// a text naming 2 drives. A command left out of calls is not checked at all.
struct ProbeCase {
  std::string name;
  std::string stubs;
  std::string output;
  std::string status;
  std::string value;
  std::string detail;
  std::vector<Call> calls;
};

// The RealPowerShell holding the stubs must already exist for this root when the probe runs.
std::optional<std::string> run_probe(testing::TempRoot& root, std::string_view id) {
  // The probes' own time limit is not what is tested: a loaded machine may take longer
  // than it to start PowerShell.
  return run_probe_script(root.ctx(), probe_script(id), std::chrono::minutes(3));
}

// Requires exactly one recorded call per listed command, with the arguments in the same order. A
// failed ASSERT leaves this helper only, so the caller goes on with its remaining checks.
void expect_calls(const testing::RealPowerShell& pwsh, const std::vector<Call>& calls) {
  for (const Call& call : calls) {
    SCOPED_TRACE(call.command);
    const std::vector<wire::Json> made = pwsh.calls_of(call.command);
    ASSERT_EQ(made.size(), 1u);
    std::vector<std::string> args;
    for (const wire::Json& arg : made[0]["args"]) {
      // Arguments that are not JSON strings are compared by their JSON text, so a number 1 would
      // match "1".
      args.push_back(arg.is_string() ? arg.get<std::string>() : arg.dump());
    }
    EXPECT_EQ(args, call.args);
  }
}

// Stop turns a cmdlet's error into a terminating one, which a script can catch before trying
// another source.
const std::vector<std::string> kPhysicalDisk = {"-ErrorAction", "Stop"};
const std::vector<std::string> kFailurePredict = {
    "-Namespace",   "root\\wmi", "-ClassName", "MSStorageDriver_FailurePredictStatus",
    "-ErrorAction", "Stop"};

// The cases follow the order of the sources: physical disks first, the failure prediction when
// that throws or lists no disk, and ERR when neither gives anything. The output holds the source,
// failing/total, the failing disks by name and a drive letter.
TEST(PwshDiskHealthProbe, EachShapeOfTheStorageLayerAndTheFailurePredictionIsReadIntoItsCard) {
  const std::string trouble =
      "Drive(s) reporting trouble: Disk B (Warning). Back up important data and run a "
      "read-only chkdsk; consider replacing the drive if SMART continues to flag it.";
  // In the first case one disk of two is not Healthy, giving 1/2; the partition with character 0
  // has no letter and is passed over, and 'd' is printed as D. Without a usable letter the field
  // is C. PowerShell hands over a single result as a bare object instead of an array, so the
  // one-disk cases must still count 1. A lone $null must not count as a disk or an instance.
  const std::vector<ProbeCase> cases = {
      {"one failing disk of two, its letter from its partitions",
       "New-Stub 'Get-PhysicalDisk' { [pscustomobject]@{ FriendlyName = 'Disk A'; HealthStatus = "
       "'Healthy' }; [pscustomobject]@{ FriendlyName = 'Disk B'; HealthStatus = 'Warning' } }\n"
       "New-Stub 'Get-Disk' { [pscustomobject]@{ Number = 1 } }\n"
       "New-Stub 'Get-Partition' { [pscustomobject]@{ DriveLetter = [char]0 }; "
       "[pscustomobject]@{ DriveLetter = [char]'d' } }",
       "PD|1/2|Disk B (Warning)|D",
       "bad",
       "1 failing",
       trouble,
       {{"Get-PhysicalDisk", kPhysicalDisk}, {"Get-Disk", {"-ErrorAction", "Stop"}}}},
      {"one healthy disk, unwrapped from its array",
       "New-Stub 'Get-PhysicalDisk' { [pscustomobject]@{ FriendlyName = 'Disk A'; HealthStatus = "
       "'Healthy' } }",
       "PD|0/1||C",
       "ok",
       "Healthy",
       "All 1 drive(s) report Healthy via Storage layer.",
       {{"Get-PhysicalDisk", kPhysicalDisk}}},
      {"a failing disk without a lettered partition",
       "New-Stub 'Get-PhysicalDisk' { [pscustomobject]@{ FriendlyName = 'Disk B'; HealthStatus = "
       "'Unhealthy' } }\n"
       "New-Stub 'Get-Disk' { [pscustomobject]@{ Number = 1 } }\n"
       "New-Stub 'Get-Partition' { }",
       "PD|1/1|Disk B (Unhealthy)|C",
       "bad",
       "1 failing",
       "Drive(s) reporting trouble: Disk B (Unhealthy). Back up important data and run a "
       "read-only chkdsk; consider replacing the drive if SMART continues to flag it.",
       {}},
      {"no storage layer: the failure prediction, one instance unwrapped",
       "New-Stub 'Get-PhysicalDisk' { throw 'Invalid class' }\n"
       "New-Stub 'Get-CimInstance' { [pscustomobject]@{ PredictFailure = $true } }",
       "WMI|1/1||C",
       "bad",
       "1 failing",
       "1 of 1 drive(s) reporting potential failure. Back up important data soon.",
       {{"Get-CimInstance", kFailurePredict}}},
      {"no disks at all: the failure prediction, two sound instances",
       "New-Stub 'Get-PhysicalDisk' { }\n"
       "New-Stub 'Get-CimInstance' { [pscustomobject]@{ PredictFailure = $false }; "
       "[pscustomobject]@{ PredictFailure = $false } }",
       "WMI|0/2||C",
       "ok",
       "Healthy",
       "All 2 drive(s) report no SMART pre-failure flags.",
       {{"Get-PhysicalDisk", kPhysicalDisk}, {"Get-CimInstance", kFailurePredict}}},
      {"no disks, and the failure prediction answers only $null",
       "New-Stub 'Get-PhysicalDisk' { }\n"
       "New-Stub 'Get-CimInstance' { $null }",
       "ERR",
       "unknown",
       "-",
       "SMART status not available. Some drivers/controllers don't expose health data; running "
       "this app elevated may help.",
       {{"Get-CimInstance", kFailurePredict}}},
      {"neither answers",
       "New-Stub 'Get-PhysicalDisk' { $null }\n"
       "New-Stub 'Get-CimInstance' { throw 'Not supported' }",
       "ERR",
       "unknown",
       "-",
       "SMART status not available. Some drivers/controllers don't expose health data; running "
       "this app elevated may help.",
       {}},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new root for each case keeps stubs and recorded calls from leaking into the next one.
    testing::TempRoot root;
    testing::RealPowerShell pwsh{root, c.stubs};
    // The skip returns from the whole test, not just from this case.
    if (!pwsh.available()) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";
    const std::optional<std::string> output = run_probe(root, "smart");
    ASSERT_TRUE(output.has_value()) << pwsh.errors();
    EXPECT_EQ(*output, c.output);
    // The card is read from the actual output, so script and reader are tested as a chain.
    const HealthMetric metric = read_smart_metric(std::string_view(*output));
    EXPECT_EQ(metric.status, c.status);
    EXPECT_EQ(metric.value, c.value);
    EXPECT_EQ(metric.detail, c.detail);
    expect_calls(pwsh, c.calls);
    // This holds for the throwing stubs too: the script deals with their failure itself.
    EXPECT_EQ(pwsh.errors(), "");
  }
}

// A stand-in PING.EXE in the stand-in's system folder: it records its arguments and
// answers the given lines with the given exit code.
void put_ping(testing::TempRoot& root, const std::string& lines, int code) {
  const std::filesystem::path program =
      testing::host_path(root, root.ctx().processes->system_program("PING.EXE"));
  // The log lies beside the program, where ping_args() looks for it. The shell script needs the
  // host's path, not the Windows one.
  const std::string log = (program.parent_path() / "ping-args").string();
  // The log is appended to, so a second ping would add a line and break the comparison of
  // arguments. printf's %b turns each backslash-n in the lines into a line break; the lines stand
  // in single quotes and so must not contain one.
  root.write(root.ctx().processes->system_program("PING.EXE"),
             "#!/bin/bash\necho \"$*\" >>'" + log + "'\nprintf '%b' '" + lines + "'\nexit " +
                 std::to_string(code) + "\n");
  // A newly written file has no execute permission, and without it the script could not be
  // started.
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

std::string ping_args(testing::TempRoot& root) {
  // Trimming takes off the line break that echo adds.
  return trim_unicode(root.read(root.ctx().processes->system_program("ping-args")));
}

// The output is the adapter's name, Mbps and medium, then "||" and the ping time in milliseconds.
// With no adapter up the first part is empty, so "||0" still means a reply.
TEST(PwshNetworkProbe, TheFastestLinkAndThePingAnswerAreReadIntoItsCard) {
  // Fiber has the highest speed but is disconnected, so Ethernet must win over Wi-Fi: 1000000000
  // bits per second is printed as 1000 Mbps.
  const std::string adapters =
      "New-Stub 'Get-NetAdapter' { [pscustomobject]@{ Name = 'Wi-Fi'; Status = 'Up'; Speed = "
      "866700000; LinkSpeed = '866.7 Mbps'; MediaType = 'Native 802.11' }; [pscustomobject]@{ "
      "Name = 'Ethernet'; Status = 'Up'; Speed = 1000000000; LinkSpeed = '1 Gbps'; MediaType = "
      "'802.3' }; [pscustomobject]@{ Name = 'Fiber'; Status = 'Disconnected'; Speed = "
      "10000000000; LinkSpeed = '10 Gbps'; MediaType = '802.3' } }";
  const std::string reply =
      "\\nPinging 1.1.1.1 with 32 bytes of data:\\nReply from 1.1.1.1: bytes=32 time=12ms "
      "TTL=58\\n";
  struct Case {
    std::string name;
    std::string stubs;
    std::string ping_lines;
    int ping_code;
    std::string output;
    std::string status;
    std::string value;
    std::string detail;
  };
  // The UTF-8 bytes of a middle dot, which separates the parts of the card's detail.
  const std::string dot = " \xC2\xB7 ";
  // The German reply shows that the time is found without the English word: "Zeit<1ms" counts as
  // 1. That case is "warn" despite the short time, so the warning comes from the link. A reply
  // without a time gives 0 and stays "ok", whereas no reply gives -1 and "Offline".
  const std::vector<Case> cases = {
      {"three adapters: the fastest one that is up", adapters, reply, 0, "Ethernet|1000|802.3||12",
       "ok", "12 ms", "Ethernet" + dot + "1000 Mbps 802.3" + dot + "12ms to 1.1.1.1"},
      {"one adapter unwrapped, a reply under a millisecond in another language",
       "New-Stub 'Get-NetAdapter' { [pscustomobject]@{ Name = 'Wi-Fi'; Status = 'Up'; Speed = "
       "72000000; LinkSpeed = '72 Mbps'; MediaType = 'Native 802.11' } }",
       "\\nAntwort von 1.1.1.1: Bytes=32 Zeit<1ms TTL=58\\n", 0, "Wi-Fi|72|Native 802.11||1",
       "warn", "1 ms", "Wi-Fi" + dot + "72 Mbps Native 802.11" + dot + "1ms to 1.1.1.1"},
      {"no adapter list, no reply", "New-Stub 'Get-NetAdapter' { throw 'Access denied' }",
       "\\nRequest timed out.\\n", 1, "||-1", "bad", "Offline", "Could not reach 1.1.1.1"},
      {"no adapter up, a reply without a time", "New-Stub 'Get-NetAdapter' { $null }",
       "\\nReply from 1.1.1.1\\n", 0, "||0", "ok", "0 ms", "Reached 1.1.1.1 in 0ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRoot root;
    testing::RealPowerShell pwsh{root, c.stubs};
    if (!pwsh.available()) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";
    // The program must be in place before the probe starts, since the script calls it.
    put_ping(root, c.ping_lines, c.ping_code);
    const std::optional<std::string> output = run_probe(root, "network");
    ASSERT_TRUE(output.has_value()) << pwsh.errors();
    EXPECT_EQ(*output, c.output);
    const HealthMetric metric = read_network_metric(std::string_view(*output));
    EXPECT_EQ(metric.status, c.status);
    EXPECT_EQ(metric.value, c.value);
    EXPECT_EQ(metric.detail, c.detail);
    // The adapters are asked for once in each case, even where the stub throws; the ping still
    // follows.
    expect_calls(pwsh, {{"Get-NetAdapter", {"-Physical", "-ErrorAction", "Stop"}}});
    // One echo request with a wait of at most 1500 ms; the single line also shows that ping ran
    // once.
    EXPECT_EQ(ping_args(root), "-n 1 -w 1500 1.1.1.1");
    EXPECT_EQ(pwsh.errors(), "");
  }
}

}  // namespace
}  // namespace corvantix::health
