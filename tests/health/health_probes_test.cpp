// The probe table with its scripts, the default actions and the records' JSON.
#include "health/health_probes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "health/probe_scripts.h"

namespace corvantix::health {
namespace {

// Must equal the restart text that run_health_action accepts, otherwise the card would offer a
// button that is refused.
const std::string kRestartCommand = "shutdown /r /t 60 /c \"Corvantix: restart in 60s\"";

// What every card shows when PowerShell gives nothing (the Linux build, Wine), with its
// default action.
TEST(HealthProbes, WithoutOutputEachProbeTakesItsOwnFormAndItsDefaultAction) {
  struct Row {
    std::string id, status, value;
    // Three states: unset for an ordinary card, false for one that does not apply to this machine,
    // and true. Among these rows only the battery sets it.
    std::optional<bool> applicable;
    std::optional<HealthAction> action;
  };
  // In table order, because the loop pairs rows and probes by index.
  const Row rows[] = {
      {"drives", "unknown", "-", std::nullopt,
       HealthAction{"Open Storage Settings", "uri", "ms-settings:storagesense"}},
      {"smart", "unknown", "-", std::nullopt,
       HealthAction{"Run a read-only disk check on C:", "shell",
                    "cmd /c start \"\" cmd /k chkdsk C:"}},
      {"battery", "unknown", "N/A", false,
       HealthAction{"Battery Settings", "uri", "ms-settings:batterysaver"}},
      {"memory", "unknown", "-", std::nullopt,
       HealthAction{"Open Task Manager", "shell", "taskmgr"}},
      {"thermal", "unknown", "-", std::nullopt,
       HealthAction{"Open Performance Monitor", "shell", "perfmon.exe"}},
      {"network", "unknown", "-", std::nullopt,
       HealthAction{"Open Network Settings", "uri", "ms-settings:network-status"}},
      {"drivers", "unknown", "-", std::nullopt,
       HealthAction{"Open Windows Update (driver fixes)", "uri", "ms-settings:windowsupdate"}},
      {"updates", "unknown", "-", std::nullopt,
       HealthAction{"Open Windows Update", "uri", "ms-settings:windowsupdate"}},
      {"reboot", "ok", "0d uptime", std::nullopt, std::nullopt},
      {"defender", "unknown", "-", std::nullopt,
       HealthAction{"Open Windows Security", "uri", "windowsdefender:"}},
      {"bsod", "unknown", "-", std::nullopt,
       HealthAction{"Open Reliability Monitor", "shell", "perfmon.exe /rel"}},
  };
  const auto& table = health_probe_table();
  // Guards the loop, which runs to the table's size and would read past the rows if the table had
  // grown.
  ASSERT_EQ(table.size(), std::size(rows));
  std::vector<std::string> asked;
  // Stands in for PowerShell: it notes which probe asked, checks that the script handed over is
  // the one embedded for that id, and returns no output.
  const ProbeScriptRunner nothing = [&](std::string_view id, std::string_view script) {
    asked.emplace_back(id);
    EXPECT_EQ(script, probe_script(id));
    return std::optional<std::string>();
  };
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(rows[i].id);
    // Two steps as for a real card: the probe turns the output into a metric, then the default
    // action is added if the probe set none. The disk health probe sets none without output, which
    // is why its row shows the check of C:.
    const HealthMetric m = attach_health_action(run_health_probe(table[i], nothing));
    EXPECT_EQ(m.id, rows[i].id);
    EXPECT_EQ(m.status, rows[i].status);
    EXPECT_EQ(m.value, rows[i].value);
    EXPECT_EQ(m.applicable, rows[i].applicable);
    // The reboot row has no action because its value is "0d uptime", which does not announce a
    // pending restart.
    EXPECT_EQ(m.action, rows[i].action);
    EXPECT_EQ(asked.back(), rows[i].id);
  }
}

// For the reboot card the choice hangs on the value's text, not on a separate flag. Rewording the
// probe's value for a pending restart would therefore silently remove the button.
TEST(HealthProbes, TheRestartIsOfferedOnlyForAPendingRestartAndAProbesOwnActionStays) {
  // Index 8 is the reboot probe, the ninth row of the table above. The output "True|2" makes it
  // report a pending restart.
  const HealthMetric pending = attach_health_action(run_health_probe(
      health_probe_table()[8],
      [](std::string_view, std::string_view) { return std::optional<std::string>("True|2"); }));
  EXPECT_EQ(pending.action, (HealthAction{"Restart now\xE2\x80\xA6", "shell", kRestartCommand}));

  HealthMetric uptime;
  uptime.id = "reboot";
  uptime.value = "Rebooted 3d ago";  // any value that starts with the six bytes
  EXPECT_TRUE(attach_health_action(uptime).action.has_value());
  // The call above left uptime itself without an action, so this one is decided afresh from the
  // new value.
  uptime.value = "12d uptime";
  EXPECT_EQ(attach_health_action(uptime).action, std::nullopt);

  HealthMetric smart;
  smart.id = "smart";
  // E: differs from the default C: on purpose: if the default replaced it, the button would check
  // another drive than the one reported.
  smart.action = HealthAction{"Run a read-only disk check on E:", "shell",
                              "cmd /c start \"\" cmd /k chkdsk E:"};
  EXPECT_EQ(attach_health_action(smart).action, smart.action);

  HealthMetric other;
  // This is the id of probe_failure_placeholder, so a card for a failed probe gets no button.
  other.id = "panic";
  EXPECT_EQ(attach_health_action(other).action, std::nullopt);
}

// powershell.exe gets each script as one argument of its command line, where a double
// quote would end or split it; and its output is only read as UTF-8 once the script
// has switched to it.
TEST(HealthProbes, EveryProbeHasAnEmbeddedScriptThatSwitchesToUtf8AndHoldsNoDoubleQuote) {
  // Equal sizes, together with a script found for each probe below, leave no script without a
  // probe.
  ASSERT_EQ(probe_scripts().size(), health_probe_table().size());
  for (const HealthProbe& probe : health_probe_table()) {
    SCOPED_TRACE(std::string(probe.id));
    const std::string_view script = probe_script(probe.id);
    // An empty script would pass the quote and ASCII checks below without proving anything.
    ASSERT_FALSE(script.empty());
    EXPECT_EQ(script.find('"'), std::string_view::npos);
    // The cast matters where char is signed: byte 0xC2 would be negative there and count as below
    // 0x80.
    EXPECT_TRUE(std::all_of(script.begin(), script.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    const std::size_t encoding = script.find("[Console]::OutputEncoding = $utf8");
    ASSERT_NE(encoding, std::string_view::npos);
    // A script without "Get-" passes as well, because npos is the largest value of its type.
    EXPECT_LT(encoding, script.find("Get-")) << "UTF-8 output comes before the first query";
  }
}

// The whole text is compared, so a changed key order fails as well as a changed value. Unset
// progress and action are written as null, whereas an unset applicable leaves its key out
// altogether.
TEST(HealthRecords, MetricJsonKeepsItsKeyOrderWithNullsAndNoApplicableUnlessSet) {
  HealthMetric m;
  m.id = "memory";
  m.label = "Memory";
  m.icon = "\xF0\x9F\xA7\xA0";
  m.status = "unknown";
  m.value = "-";
  m.detail = "Could not query memory";
  EXPECT_EQ(serialize_health_metric(m),
            "{\"id\":\"memory\",\"label\":\"Memory\",\"icon\":\"\xF0\x9F\xA7\xA0\","
            "\"status\":\"unknown\",\"value\":\"-\",\"detail\":\"Could not query memory\","
            "\"progress\":null,\"action\":null}");
  m.progress = 91;
  m.action = HealthAction{"Open Task Manager", "shell", "taskmgr"};
  // Even false is written once it is set, and it goes last, after the action.
  m.applicable = false;
  EXPECT_EQ(serialize_health_metric(m),
            "{\"id\":\"memory\",\"label\":\"Memory\",\"icon\":\"\xF0\x9F\xA7\xA0\","
            "\"status\":\"unknown\",\"value\":\"-\",\"detail\":\"Could not query memory\","
            "\"progress\":91,\"action\":{\"label\":\"Open Task Manager\",\"kind\":\"shell\","
            "\"target\":\"taskmgr\"},\"applicable\":false}");
  // An empty snapshot still has both keys, with an empty list instead of null.
  EXPECT_EQ(serialize_health_snapshot(HealthSnapshot{}), "{\"generatedAt\":\"\",\"metrics\":[]}");
  EXPECT_EQ(serialize_health_metric(probe_failure_placeholder()),
            "{\"id\":\"panic\",\"label\":\"Probe failed\",\"icon\":\"\xE2\x9A\xA0\xEF\xB8\x8F\","
            "\"status\":\"unknown\",\"value\":\"thread join failed\",\"detail\":\"\","
            "\"progress\":null,\"action\":null}");
}

}  // namespace
}  // namespace corvantix::health
