// The five system probes from their script's output to the card.
#include "health/system_probes.h"

#include "probe_case.h"

namespace corvantix::health {
namespace {

// The output is a count, a bar and the names. Only the first bar separates, so names containing
// bars stay whole and just the outer blanks are trimmed.
TEST(DriversProbe, CountsDevicesAndKeepsTheirNamesWhole) {
  // One or two devices warn and three are bad. Without names, as in "3|", the detail falls back to
  // a sentence built from the count. A missing output and the text ERR give the same card.
  expect_probe_cases(
      "drivers", read_drivers_metric,
      {
          {"no output", std::nullopt, "unknown", "-", "Could not enumerate Plug-and-Play devices"},
          {"ERR", "ERR", "unknown", "-", "Could not enumerate Plug-and-Play devices"},
          {"none", "0|", "ok", "All OK", "All present devices report healthy status."},
          {"one with its name", "1|Unknown USB Device (Device Descriptor Request Failed)", "warn",
           "1 device with errors",
           "Top issues: Unknown USB Device (Device Descriptor Request Failed). Try Windows Update "
           "for missing drivers."},
          {"names with their own separators", "2| Base System Device | PCI Device ", "warn",
           "2 devices with errors",
           "Top issues: Base System Device | PCI Device. Try Windows Update for missing drivers."},
          {"three without names", "3|", "bad", "3 devices with errors",
           "3 present device(s) report Error status. Try Windows Update."},
      });
}

// The first number counts software updates and the second driver updates. Two waiting drivers
// alone leave the card at ok and only add "(+2 drv)" to the value.
TEST(UpdatesProbe, SoftwareDecidesTheStatusAndDriversShowBeside) {
  // The status turns from warn to bad between 9 and 10 software updates. Counts that cannot be
  // read as unsigned numbers, such as "-3" and "x", become 0, so that row looks the same as an
  // up-to-date system.
  expect_probe_cases(
      "updates", read_updates_metric,
      {
          {"no output", std::nullopt, "unknown", "-", "Could not query Windows Update"},
          {"none", "0|0", "ok", "0", "Windows is up to date."},
          {"drivers only", "0|2", "ok", "0 (+2 drv)",
           "2 driver update(s) available under Optional Updates."},
          {"9 software", "9|0", "warn", "9", "9 software update(s) waiting in Windows Update."},
          {"10 software and a driver", "10|1", "bad", "10 (+1 drv)",
           "10 software update(s) in Windows Update. 1 driver update(s) under Optional Updates."},
          {"unreadable counts are 0", "-3|x", "ok", "0", "Windows is up to date."},
      });
}

// The output is the pending flag, a bar and the days of uptime. A pending restart replaces the
// uptime in both value and detail.
TEST(RebootProbe, APendingRestartOrTheUptime) {
  // The warning starts at 15 days. Without output the flag counts as not pending and the days as
  // 0, so this card reads ok where the other four probes here say unknown.
  expect_probe_cases(
      "reboot", read_reboot_metric,
      {
          {"no output is 0 days", std::nullopt, "ok", "0d uptime",
           "System has been up for 0 days. A weekly reboot is recommended."},
          {"pending in any letter case", "tRUE|3", "warn", "Reboot pending",
           "A reboot is required to finish installing updates or component changes."},
          {"14 days", "False|14", "ok", "14d uptime"},
          {"15 days", "False|15", "warn", "15d uptime",
           "System has been up for 15 days. A weekly reboot is recommended."},
          {"one day keeps the plural", "False|1", "ok", "1d uptime",
           "System has been up for 1 days. A weekly reboot is recommended."},
      });
}

// MPSTATUS is followed by the real-time flag, the signature age and the name of another product;
// MPERR is followed by the name alone.
TEST(DefenderProbe, RealTimeProtectionSignatureAgeAndAnotherProduct) {
  // Used when Defender could not be queried but another product was found. Protection that is
  // merely off has a different sentence.
  const std::string dormant =
      " is the active antivirus. Windows Defender is dormant - that's the expected behaviour "
      "when a 3rd-party AV registers with the Security Center.";
  // Another product turns an "Off" card into ok under its own name, but does not replace "Active"
  // while Defender is on. A missing age is read as 99, which is above the limit of 7 and therefore
  // warns. No output and empty output are told apart by their details. The product name is the
  // last field and keeps its bars, as in "A|B".
  expect_probe_cases(
      "defender", read_defender_metric,
      {
          {"no output", std::nullopt, "unknown", "-",
           "Defender status not available and no 3rd-party AV detected. Try running this app "
           "elevated."},
          {"empty output", "", "unknown", "-", "Could not read AV status"},
          {"Defender failed, another product", "MPERR| ESET Security ", "ok", "ESET Security",
           "ESET Security" + dormant},
          {"on, 7 days", "MPSTATUS|1|7|", "ok", "Active",
           "Real-time protection: ON\nSignature age: 7 day(s)"},
          {"on, 8 days", "MPSTATUS|1|8|", "warn", "Active"},
          {"on, no age", "MPSTATUS|1", "warn", "Active",
           "Real-time protection: ON\nSignature age: 99 day(s)"},
          {"off, no other product", "MPSTATUS|0|1|", "bad", "Off",
           "Real-time protection: OFF\nSignature age: 1 day(s)"},
          {"off with another product", "MPSTATUS|0|1|Norton 360", "ok", "Norton 360",
           "Norton 360 is the active antivirus. Windows Defender real-time protection is off - "
           "that's expected when a 3rd-party AV is in charge."},
          {"on with another product", "MPSTATUS|1|2|Norton 360", "ok", "Active"},
          {"the name keeps further separators", "MPSTATUS|0|1|A|B", "ok", "A|B"},
      });
}

// The output is the number of events, a bar and the date of the newest one, which the detail
// repeats.
TEST(BsodProbe, CountsTheLastThirtyDays) {
  // None is ok, two warn and three are bad. The row with two leaves its detail empty, so only its
  // status and value are checked.
  expect_probe_cases(
      "bsod", read_bsod_metric,
      {
          {"no output", std::nullopt, "unknown", "-", "Could not read system event log"},
          {"none", "0|", "ok", "None",
           "No unexpected shutdowns or kernel crashes in the past 30 days."},
          {"two", "2|2026-12-01", "warn", "2 in 30d"},
          {"three with the newest date", "3|2026-12-14", "bad", "3 in 30d",
           "3 unexpected shutdowns/crashes in the past 30 days (last: 2026-12-14). Open "
           "Reliability Monitor to see which app or driver failed. If crashes keep happening, run "
           "Windows Memory Diagnostic (mdsched.exe), install pending Windows Updates, and update "
           "your GPU/storage drivers."},
      });
}

}  // namespace
}  // namespace corvantix::health
