/*
 * Turns the text printed by the drivers, updates, reboot, defender and bsod scripts into the cards
 * of the health screen. Each reader replaces missing output with a text it already handles, splits
 * the line at "|", reads the numbers with their defaults and picks status, value and detail from
 * them. A small helper per card holds its fixed id, label and icon, so a reader's branches differ
 * only in what they report. The readers share no state and can run on separate probe threads at
 * the same time.
 */
#include "health/system_probes.h"

#include <string>

#include "core/text.h"
#include "health/probe_fields.h"

namespace corvantix::health {

namespace {

// Sets just these six fields; the default action is attached later by attach_health_action, which
// goes by the id, so the id must match the probe table.
HealthMetric make(std::string_view id, std::string_view label, std::string_view icon,
                  std::string status, std::string value, std::string detail) {
  HealthMetric m;
  m.id = id;
  m.label = label;
  m.icon = icon;
  m.status = std::move(status);
  m.value = std::move(value);
  m.detail = std::move(detail);
  return m;
}

HealthMetric drivers(std::string status, std::string value, std::string detail) {
  return make("drivers", "Drivers", "\xF0\x9F\xA7\xA9", std::move(status), std::move(value),
              std::move(detail));
}
HealthMetric updates(std::string status, std::string value, std::string detail) {
  return make("updates", "Pending Updates", "\xE2\xAC\x87\xEF\xB8\x8F", std::move(status),
              std::move(value), std::move(detail));
}
HealthMetric reboot(std::string status, std::string value, std::string detail) {
  return make("reboot", "Reboot Status", "\xF0\x9F\x94\x84", std::move(status), std::move(value),
              std::move(detail));
}
HealthMetric defender(std::string status, std::string value, std::string detail) {
  return make("defender", "Antivirus", "\xF0\x9F\x9B\xA1\xEF\xB8\x8F", std::move(status),
              std::move(value), std::move(detail));
}
HealthMetric bsod(std::string status, std::string value, std::string detail) {
  return make("bsod", "Crash History", "\xF0\x9F\x92\xA5", std::move(status), std::move(value),
              std::move(detail));
}

// Shared by the driver and crash cards: 0 is ok, 1 and 2 warn, 3 and more are bad.
const char* count_status(std::uint32_t count) {
  return count == 0 ? "ok" : count <= 2 ? "warn" : "bad";
}

// Folds only A to Z, which is enough for its one use, comparing with "true"; PowerShell prints a
// boolean as "True".
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

HealthMetric read_drivers_metric(ProbeOutput output) {
  // A script that gave no output at all is treated like one that printed "ERR", so both end in the
  // same unknown card.
  const std::string_view text = output.value_or("ERR");
  if (text.empty() || text == "ERR") {
    return drivers("unknown", "-", "Could not enumerate Plug-and-Play devices");
  }
  // Two pieces at most, so a "|" inside a device name stays in the list of names. "2|A, B" gives a
  // warn card with "2 devices with errors" and "Top issues: A, B".
  const auto fields = split_fields(text, "|", 2);
  const auto count = unsigned_field<std::uint32_t>(field_at(fields, 0));
  const std::string names = trim_unicode(field_at(fields, 1).value_or(""));
  const std::string n = std::to_string(count);
  if (count == 0) return drivers("ok", "All OK", "All present devices report healthy status.");
  std::string value = n + " device" + (count == 1 ? "" : "s") + " with errors";
  std::string detail = !names.empty()
                           ? "Top issues: " + names + ". Try Windows Update for missing drivers."
                           : n + " present device(s) report Error status. Try Windows Update.";
  return drivers(count_status(count), std::move(value), std::move(detail));
}

HealthMetric read_updates_metric(ProbeOutput output) {
  const std::string_view text = output.value_or("ERR");
  if (text.empty() || text == "ERR") {
    return updates("unknown", "-", "Could not query Windows Update");
  }
  const auto fields = split_fields(text, "|");
  const auto sw = unsigned_field<std::uint32_t>(field_at(fields, 0));
  const auto drv = unsigned_field<std::uint32_t>(field_at(fields, 1));
  const std::string s = std::to_string(sw), d = std::to_string(drv);
  // Only software updates decide the status; driver updates are optional and appear just in the
  // texts. "0|4" stays ok with the value "0 (+4 drv)", and "12|3" is bad with "12 (+3 drv)".
  const char* status = sw == 0 ? "ok" : sw <= 9 ? "warn" : "bad";
  std::string value = sw == 0 && drv == 0 ? "0" : drv > 0 ? s + " (+" + d + " drv)" : s;
  std::string detail;
  if (sw == 0 && drv == 0) {
    detail = "Windows is up to date.";
  } else if (drv == 0) {
    detail = s + " software update(s) waiting in Windows Update.";
  } else if (sw == 0) {
    detail = d + " driver update(s) available under Optional Updates.";
  } else {
    detail = s + " software update(s) in Windows Update. " + d +
             " driver update(s) under Optional Updates.";
  }
  return updates(status, std::move(value), std::move(detail));
}

HealthMetric read_reboot_metric(ProbeOutput output) {
  const auto fields = split_fields(output.value_or(""), "|");
  // Indexing the first field needs no check, since split_fields returns at least one piece even
  // for empty text.
  const bool pending = equals_ignoring_ascii_case(fields[0], "true");
  const auto days = unsigned_field<std::uint32_t>(field_at(fields, 1));
  // A pending reboot wins over the uptime, which is then left out of the card. The value must keep
  // starting with "Reboot", because attach_health_action offers the reboot action only then.
  if (pending) {
    return reboot("warn", "Reboot pending",
                  "A reboot is required to finish installing updates or component changes.");
  }
  const std::string d = std::to_string(days);
  // Uptime alone warns from 15 days on; 14 days are still ok.
  return reboot(days >= 15 ? "warn" : "ok", d + "d uptime",
                "System has been up for " + d + " days. A weekly reboot is recommended.");
}

HealthMetric read_defender_metric(ProbeOutput output) {
  // Missing output becomes an "MPERR|" line without a name, so it gets the same card as a script
  // that found neither Defender's status nor another antivirus.
  const std::string_view text = output.value_or("MPERR|");
  if (text.empty()) return defender("unknown", "-", "Could not read AV status");
  if (text.starts_with("MPERR|")) {
    // Skips the six characters of "MPERR|"; what follows is the name of another antivirus, and
    // having one makes the card ok even though Defender did not answer.
    const std::string name = trim_unicode(text.substr(6));
    if (!name.empty()) {
      return defender("ok", name,
                      name +
                          " is the active antivirus. Windows Defender is dormant - that's the "
                          "expected behaviour when a 3rd-party AV registers with the Security "
                          "Center.");
    }
    return defender("unknown", "-",
                    "Defender status not available and no 3rd-party AV detected. Try running "
                    "this app elevated.");
  }
  std::string_view rest = text;
  // The prefix is nine characters long and is optional: a line without it is read as bare fields.
  if (rest.size() > 8 && rest.starts_with("MPSTATUS|")) rest.remove_prefix(9);
  const auto fields = split_fields(rest, "|", 3);
  const auto rt = unsigned_field<std::uint32_t>(field_at(fields, 0));
  // A missing or unreadable signature age becomes 99, so it counts as outdated instead of fresh.
  const auto age = unsigned_field<std::uint32_t>(field_at(fields, 1), 99);
  const std::string name = trim_unicode(field_at(fields, 2).value_or(""));
  // Must come before the status below: protection that is off is expected when another antivirus
  // is named, and bad only when none is.
  if (!name.empty() && rt == 0) {
    return defender("ok", name,
                    name +
                        " is the active antivirus. Windows Defender real-time protection is "
                        "off - that's expected when a 3rd-party AV is in charge.");
  }
  // Protection that is off without another antivirus is bad whatever the age. Otherwise the age
  // decides: "1|7|" is ok and "1|8|" warns.
  const char* status = name.empty() && rt == 0 ? "bad" : age < 8 ? "ok" : "warn";
  return defender(status, rt == 1 ? "Active" : "Off",
                  std::string("Real-time protection: ") + (rt == 1 ? "ON" : "OFF") +
                      "\nSignature age: " + std::to_string(age) + " day(s)");
}

HealthMetric read_bsod_metric(ProbeOutput output) {
  const std::string_view text = output.value_or("ERR");
  if (text.empty() || text == "ERR") {
    return bsod("unknown", "-", "Could not read system event log");
  }
  const auto fields = split_fields(text, "|");
  const auto count = unsigned_field<std::uint32_t>(field_at(fields, 0));
  // Passed on as printed, without being parsed as a date; it is shown only when the count is above
  // 0.
  const std::string last(field_at(fields, 1).value_or(""));
  const std::string n = std::to_string(count);
  if (count == 0) {
    return bsod("ok", "None", "No unexpected shutdowns or kernel crashes in the past 30 days.");
  }
  return bsod(count_status(count), n + " in 30d",
              n + " unexpected shutdowns/crashes in the past 30 days (last: " + last +
                  "). Open Reliability Monitor to see which app or driver failed. If crashes keep "
                  "happening, run Windows Memory Diagnostic (mdsched.exe), install pending "
                  "Windows Updates, and update your GPU/storage drivers.");
}

}  // namespace corvantix::health
