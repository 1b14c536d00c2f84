// The six hardware and network probes from their script's output to the card.
#include "health/hardware_probes.h"

#include "probe_case.h"

namespace corvantix::health {
namespace {

// The card's value comes from the fullest drive, while the detail keeps one line per drive in
// input order. On a tie the earlier entry stays, so C: and D: both at 91 give "C: 91%". Missing
// output is told apart from unusable output: the first gives "Could not query drives", while error
// text and an empty list both end as "No fixed drives detected".
TEST(DrivesProbe, ShowsTheFullestDriveAndOneLinePerDrive) {
  // PowerShell's JSON conversion can turn a single item into a bare object, so the reader must
  // take that form as well as an array. The percentage is cut, not rounded: 74.9 becomes 74 and
  // stays ok, where 75 would be warn. Sizes are rounded, so 2.6 GB free reads 3 and 475.8 reads
  // 476. A missing size counts as 0.
  expect_probe_cases(
      "drives", read_drives_metric,
      {
          {"no output", std::nullopt, "unknown", "-", "Could not query drives"},
          {"not JSON", "Get-CimInstance : Access denied", "unknown", "-",
           "No fixed drives detected"},
          {"an empty list", "[]", "unknown", "-", "No fixed drives detected"},
          {"one drive as a bare object",
           R"({"letter":"C:","sizeGb":475.8,"freeGb":120.4,"usedPct":75})", "warn", "C: 75%",
           "C: 120 GB free / 476 GB (75% used)", 75},
          {"the first of two equally full drives wins",
           R"([{"letter":"C:","sizeGb":100,"freeGb":9,"usedPct":91},)"
           R"({"letter":"D:","sizeGb":200,"freeGb":18,"usedPct":91}])",
           "bad", "C: 91%", "C: 9 GB free / 100 GB (91% used)\nD: 18 GB free / 200 GB (91% used)",
           91},
          {"no letter string, 300 % counts as 255", R"([{"letter":5,"usedPct":300}])", "bad",
           "? 255%", "? 0 GB free / 0 GB (255% used)", 255},
          {"74.9 % is cut to 74", R"([{"letter":"E:","sizeGb":10,"freeGb":2.6,"usedPct":74.9}])",
           "ok", "E: 74%", "E: 3 GB free / 10 GB (74% used)", 74},
          {"89 is still warn", R"([{"letter":"C:","usedPct":89}])", "warn", "C: 89%", "", 89},
      });
}

// Bars split the output into source, bad/total, names and letter. The source picks the wording for
// healthy disks: PD speaks of the storage layer, WMI of SMART flags. When disks are bad, names are
// listed if the third field has them; otherwise the two counts are given, as in "1 of 2 drive(s)".
TEST(SmartProbe, ReadsTheCountsAndCarriesTheDiskCheckOfTheReportedLetter) {
  // A total of 0 is unknown rather than healthy, since "0/0" has no bad disk but also none that
  // was looked at. Without a slash in the second field there is nothing to count, so "PD|2||C" is
  // a parse failure although its letter is readable.
  expect_probe_cases(
      "smart", read_smart_metric,
      {
          {"no output", std::nullopt, "unknown", "-",
           "SMART status not available. Some drivers/controllers don't expose health data; "
           "running this app elevated may help."},
          {"ERR", "ERR", "unknown", "-", ""},
          {"one field", "PD", "unknown", "-", "Could not parse disk health output"},
          {"a count without /", "PD|2||C", "unknown", "-", "Could not parse disk health output"},
          {"storage layer, all healthy", "PD|0/2||D", "ok", "Healthy",
           "All 2 drive(s) report Healthy via Storage layer."},
          {"failure prediction, all healthy", "WMI|0/3||C", "ok", "Healthy",
           "All 3 drive(s) report no SMART pre-failure flags."},
          {"one bad disk with names", "PD|1/2|Samsung SSD 860 (Warning)|E", "bad", "1 failing",
           "Drive(s) reporting trouble: Samsung SSD 860 (Warning). Back up important data and "
           "run a read-only chkdsk; consider replacing the drive if SMART continues to flag it."},
          {"one bad disk without names", "WMI|1/2||C", "bad", "1 failing",
           "1 of 2 drive(s) reporting potential failure. Back up important data soon."},
          {"no disks counted", "PD|0/0||C", "unknown", "-", "No drive health data available."},
      });
}

// The fourth field decides the letter after trimming and upper-casing, so " d " gives D: and in
// "PD|1/1|a|b|c" the b wins over the c. A digit or a missing field falls back to C:.
TEST(SmartProbe, TheActionChecksTheReportedLetterOrC) {
  struct Case {
    const char* output;
    // Empty when the metric must come back without an action of its own, as for "ERR".
    std::optional<std::string> target;
  };
  const Case cases[] = {
      {"PD|0/2||e", "cmd /c start \"\" cmd /k chkdsk E:"},
      {"PD|0/2|| d ", "cmd /c start \"\" cmd /k chkdsk D:"},
      {"PD|0/2||9", "cmd /c start \"\" cmd /k chkdsk C:"},
      {"PD|0/2", "cmd /c start \"\" cmd /k chkdsk C:"},
      {"PD|1/1|a|b|c", "cmd /c start \"\" cmd /k chkdsk B:"},
      {"ERR", std::nullopt},
  };
  for (const Case& c : cases) {
    const HealthMetric m = read_smart_metric(std::string_view(c.output));
    // Stops the test on a mismatch, because the checks below read through the optional and need it
    // to be filled.
    ASSERT_EQ(m.action.has_value(), c.target.has_value()) << c.output;
    if (!c.target) continue;
    EXPECT_EQ(m.action->kind, "shell");
    EXPECT_EQ(m.action->target, *c.target);
    // The letter starts at index 30 of the command, after the 30 characters that end in "chkdsk ",
    // so substr(30) yields "E:" and ties the label to the same drive as the target.
    EXPECT_EQ(m.action->label, "Run a read-only disk check on " + c.target->substr(30));
  }
}

// Health is taken from the first field and not worked out from the capacities: "n/a|1|1" gives 0%
// although 1 of 1 would be 100%. The bands change at 60, so 59 is bad and 60 is warn. Without a
// battery the card is marked not applicable and has no progress.
TEST(BatteryProbe, HealthFromTheFirstFieldAndNoBatteryIsNotApplicable) {
  // Values above 100 are kept, as a full charge of 44800 against a designed 40000 gives 112%. A
  // number too large for one byte becomes 0 here, unlike the drives probe, which limits it to 255.
  expect_probe_cases(
      "battery", read_battery_metric,
      {
          {"no output", std::nullopt, "unknown", "N/A",
           "No battery detected (desktop?) or driver doesn't expose data", std::nullopt, false},
          {"NONE", "NONE", "unknown", "N/A", "", std::nullopt, false},
          {"85 %", "85|50000|42500", "ok", "85%", "Full charge 42500 mWh of designed 50000 mWh",
           85},
          {"59 % is bad", "59|50000|29500", "bad", "59%", "", 59},
          {"60 % is warn", "60|50000|30000", "warn", "60%", "", 60},
          {"above 100 %", "112|40000|44800", "ok", "112%", "", 112},
          {"a health that is not a number", "n/a|1|1", "bad", "0%", "", 0},
          {"256 does not fit", "256|1|1", "bad", "0%", "", 0},
      });
}

// The fields are used percent, total and free, but the detail names free before total. The
// percentage alone sets the status: 74 is ok, 75 warn and 90 bad. Unreadable sizes therefore turn
// into 0.0 and leave the 50% card ok.
TEST(MemoryProbe, UsedPercentAndOneDecimalSizes) {
  expect_probe_cases(
      "memory", read_memory_metric,
      {
          {"no output", std::nullopt, "unknown", "-", "Could not query memory"},
          {"90 % is bad", "90|15.9|1.6", "bad", "90%", "1.6 GB free of 15.9 GB total", 90},
          {"whole sizes get one decimal", "74|16|4", "ok", "74%", "4.0 GB free of 16.0 GB total",
           74},
          {"75 % is warn", "75|8|2", "warn", "75%", "", 75},
          {"unreadable sizes are 0", "50|x|", "ok", "50%", "0.0 GB free of 0.0 GB total", 50},
      });
}

// The worse of the two readings wins: 45 degrees alone would be ok, but one throttle event makes
// it warn. A temperature of -1 means no sensor, and then the events alone decide, with 5 as warn
// and 6 as bad. Only when both are absent is the card not applicable.
TEST(ThermalProbe, TemperatureAndThrottlesDecideTogether) {
  // The literals are split before "C" because a hex escape takes every hex digit that follows, so
  // the C would otherwise become part of the \xB0 escape.
  expect_probe_cases(
      "thermal", read_thermal_metric,
      {
          {"no output", std::nullopt, "unknown", "-", "Thermal probe unavailable on this system"},
          {"no sensor, no events", "-1|0", "unknown", "N/A",
           "No ACPI thermal sensors exposed on this system; no power-throttle events to "
           "analyse either.",
           std::nullopt, false},
          {"no sensor, 6 events", "-1|6", "bad", "6 throttles/24h",
           "CPU power-throttle events recorded in the past day (6)."},
          {"no sensor, 5 events", "-1|5", "warn", "5 throttles/24h"},
          {"79 degrees", "79|0", "ok",
           "79\xC2\xB0"
           "C",
           "Hottest ACPI zone 79\xC2\xB0"
           "C \xC2\xB7 no recent throttle events"},
          {"80 degrees", "80|0", "warn",
           "80\xC2\xB0"
           "C"},
          {"45 degrees and one event", "45|1", "warn",
           "45\xC2\xB0"
           "C",
           "Hottest zone 45\xC2\xB0"
           "C \xC2\xB7 1 throttle events in last 24h"},
          {"90 degrees", "90|0", "bad",
           "90\xC2\xB0"
           "C"},
          {"a temperature that is not a number reads -1", "hot|0", "unknown", "N/A", "",
           std::nullopt, false},
      });
}

// The text after the double bar is the latency, and the adapter's name, speed and kind stand
// before it. "||12" thus has no adapter but still an answer, which is enough for ok. A latency of
// -1 is offline and bad, even on a 1000 Mbps link.
TEST(NetworkProbe, LinkAndLatency) {
  // A slow link lowers the status despite a quick answer: 10 Mbps with 5 ms is warn. A speed of 0
  // counts as not known, so it neither lowers the status nor appears in the detail.
  expect_probe_cases(
      "network", read_network_metric,
      {
          {"no output", std::nullopt, "unknown", "-", "No active network adapter detected"},
          {"no adapter, no answer", "||-1", "bad", "Offline", "Could not reach 1.1.1.1"},
          {"no adapter, an answer", "||12", "ok", "12 ms", "Reached 1.1.1.1 in 12ms"},
          {"866 Mbps, 23 ms", "Wi-Fi|866|Native 802.11||23", "ok", "23 ms",
           "Wi-Fi \xC2\xB7 866 Mbps Native 802.11 \xC2\xB7 23ms to 1.1.1.1"},
          {"10 Mbps", "Ethernet|10|802.3||5", "warn", "5 ms"},
          {"1000 Mbps, no answer", "Ethernet|1000|802.3||-1", "bad", "Offline",
           "Ethernet \xC2\xB7 1000 Mbps 802.3 \xC2\xB7 offline"},
          {"no speed, 5 ms", "Ethernet|0|802.3||5", "ok", "5 ms", "Ethernet 802.3"},
          {"81 ms", "Ethernet|1000|802.3||81", "warn", "81 ms"},
          {"a missing latency is -1", "Ethernet|1000|802.3", "bad", "Offline"},
      });
}

}  // namespace
}  // namespace corvantix::health
