/*
 * Turns the text printed by six probe scripts into health cards: a reader splits the output into
 * fields, picks a status from fixed thresholds and builds the value and detail texts. Absent or
 * empty output gives an "unknown" card with a fixed explanation, so a script that failed still
 * fills its place on the screen. The readers share no state. They start from small builders that
 * fix id, label and icon, which keeps a card's identity the same on success and on failure.
 */
#include "health/hardware_probes.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/text.h"
#include "health/probe_fields.h"
#include "wire/json.h"

namespace corvantix::health {

namespace {

// Progress, action and applicable stay unset here, so a reader sets them just where they mean
// something for its card.
HealthMetric base(std::string_view id, std::string_view label, std::string_view icon) {
  HealthMetric m;
  m.id = id;
  m.label = label;
  m.icon = icon;
  return m;
}

// Takes the metric by value, so a fresh one from a builder such as drives() can be filled in and
// returned in one expression.
HealthMetric with(HealthMetric m, std::string status, std::string value, std::string detail) {
  m.status = std::move(status);
  m.value = std::move(value);
  m.detail = std::move(detail);
  return m;
}

HealthMetric drives() { return base("drives", "Drive Space", "\xF0\x9F\x92\xBE"); }
HealthMetric smart() { return base("smart", "Disk SMART", "\xF0\x9F\xA9\xBA"); }
HealthMetric battery() { return base("battery", "Battery Health", "\xF0\x9F\x94\x8B"); }
HealthMetric memory() { return base("memory", "Memory", "\xF0\x9F\xA7\xA0"); }
HealthMetric thermal() { return base("thermal", "Thermal & CPU", "\xF0\x9F\x8C\xA1\xEF\xB8\x8F"); }
HealthMetric network() { return base("network", "Network", "\xF0\x9F\x8C\x90"); }

// The literal is split because C is a hex digit: written in one piece, the escape for the second
// byte would swallow it.
constexpr std::string_view kDegrees =
    "\xC2\xB0"
    "C";
constexpr std::string_view kDot = " \xC2\xB7 ";

// The two overloads cover both signs. A narrower integer passed directly would be ambiguous
// between them, so callers widen first, as in std::uint64_t{used}.
std::string num(std::uint64_t n) { return std::to_string(n); }
std::string num(std::int64_t n) { return std::to_string(n); }

// An element that is not an object, a missing key and a value of another type all read as 0; a
// number sent as a string is not converted.
double json_number(const wire::Json& element, const char* key) {
  if (!element.is_object()) return 0;
  auto it = element.find(key);
  if (it == element.end() || !it->is_number()) return 0;
  return it->get<double>();
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    // Testing the address as well as the text keeps the break after an empty first line: {"", "a"}
    // gives a line feed and then "a".
    if (!out.empty() || &line != &lines.front()) out += '\n';
    out += line;
  }
  return out;
}

}  // namespace

HealthMetric read_drives_metric(ProbeOutput output) {
  if (!output || output->empty()) {
    return with(drives(), "unknown", "-", "Could not query drives");
  }
  Result<wire::Json> parsed = wire::parse_json(*output);
  wire::Json list = parsed ? std::move(*parsed) : wire::Json();
  // A lone object is wrapped in an array, so one drive takes the same path as several. Text that
  // does not parse became a null value above and falls into the next check.
  if (list.is_object()) list = wire::Json::array({std::move(list)});
  if (!list.is_array() || list.empty()) {
    return with(drives(), "unknown", "-", "No fixed drives detected");
  }
  std::vector<std::string> lines;
  std::uint8_t fullest = 0;
  std::string fullest_letter;
  for (const wire::Json& element : list) {
    // A drive without a usable letter is still listed, under "?".
    std::string letter = "?";
    if (element.is_object()) {
      auto it = element.find("letter");
      if (it != element.end() && it->is_string()) letter = it->get<std::string>();
    }
    const double used_raw = json_number(element, "usedPct");
    // The clamp must come before the cast, since converting a double outside the target type's
    // range is undefined. The cast drops the fraction, so 89.9 counts as 89 and still rates
    // "warn".
    const auto used = static_cast<std::uint8_t>(std::clamp(used_raw, 0.0, 255.0));
    const double free = json_number(element, "freeGb");
    const double size = json_number(element, "sizeGb");
    lines.push_back(letter + " " + decimal_text(free, 0) + " GB free / " + decimal_text(size, 0) +
                    " GB (" + num(std::uint64_t{used}) + "% used)");
    // The comparison is strict, so of two equally full drives the first one listed is named on the
    // card.
    if (used > fullest) {
      fullest = used;
      fullest_letter = letter;
    }
  }
  // The fullest drive alone decides the card: with C at 50 and D at 91 the status is "bad" and the
  // value "D 91%", while the detail lists both.
  const char* status = fullest < 75 ? "ok" : fullest < 90 ? "warn" : "bad";
  HealthMetric m = with(drives(), status, fullest_letter + " " + num(std::uint64_t{fullest}) + "%",
                        join_lines(lines));
  m.progress = fullest;
  return m;
}

HealthMetric read_smart_metric(ProbeOutput output) {
  // No output is folded into the script's own "ERR" answer, so both share one explanation.
  const std::string_view text = output.value_or("ERR");
  if (text.empty() || text == "ERR") {
    return with(smart(), "unknown", "-",
                "SMART status not available. Some drivers/controllers don't expose health data; "
                "running this app elevated may help.");
  }
  const auto fields = split_fields(text, "|", 4);
  // Built ahead because two checks below return it. It carries no action, which leaves room for
  // the default one to be attached later.
  const HealthMetric unparsed = with(smart(), "unknown", "-", "Could not parse disk health output");
  if (fields.size() < 2) return unparsed;
  const auto counts = split_fields(fields[1], "/");
  if (counts.size() != 2) return unparsed;
  const auto bad = unsigned_field<std::uint32_t>(counts[0]);
  const auto total = unsigned_field<std::uint32_t>(counts[1]);
  const std::string_view source = fields[0];
  const std::string_view names = field_at(fields, 2).value_or("");
  // The letter ends up in a command line, so only A to Z is accepted: "d" becomes D, while a
  // missing, blank or other first character leaves C.
  char letter = 'C';
  if (Field f = field_at(fields, 3)) {
    const std::string trimmed = trim_unicode(*f);
    if (!trimmed.empty()) {
      char c = trimmed.front();
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c >= 'A' && c <= 'Z') letter = c;
    }
  }
  // Failing drives are tested before the total, so any failure wins. Counts of "1/3" give "bad"
  // and "1 failing", "0/3" gives "ok" and "Healthy", and "0/0" gives "unknown" and "-".
  std::string status = bad > 0 ? "bad" : total > 0 ? "ok" : "unknown";
  std::string value = bad > 0 ? num(std::uint64_t{bad}) + " failing" : total > 0 ? "Healthy" : "-";
  std::string detail;
  if (bad > 0 && !names.empty()) {
    detail = "Drive(s) reporting trouble: " + std::string(names) +
             ". Back up important data and run a read-only chkdsk; consider replacing the drive "
             "if SMART continues to flag it.";
  } else if (bad > 0) {
    detail = num(std::uint64_t{bad}) + " of " + num(std::uint64_t{total}) +
             " drive(s) reporting potential failure. Back up important data soon.";
  } else if (total == 0) {
    detail = "No drive health data available.";
  } else if (source == "PD") {
    // The source field changes just the wording of the healthy case; the status comes from the
    // counts.
    detail = "All " + num(std::uint64_t{total}) + " drive(s) report Healthy via Storage layer.";
  } else {
    detail = "All " + num(std::uint64_t{total}) + " drive(s) report no SMART pre-failure flags.";
  }
  HealthMetric m = with(smart(), std::move(status), std::move(value), std::move(detail));
  // Set here rather than left to the default action, because the check should name the drive
  // letter the script reported.
  m.action = make_shell_action(std::string("Run a read-only disk check on ") + letter + ":",
                               disk_check_target(letter));
  return m;
}

HealthMetric read_battery_metric(ProbeOutput output) {
  if (!output || output->empty() || *output == "NONE") {
    HealthMetric m = with(battery(), "unknown", "N/A",
                          "No battery detected (desktop?) or driver doesn't expose data");
    // Marks the card as not relevant to this machine, unlike the unknown cards that leave the flag
    // unset because a query failed.
    m.applicable = false;
    return m;
  }
  const auto fields = split_fields(*output, "|");
  const auto health = unsigned_field<std::uint8_t>(field_at(fields, 0));
  const auto designed = unsigned_field<std::uint64_t>(field_at(fields, 1));
  const auto full = unsigned_field<std::uint64_t>(field_at(fields, 2));
  // Lower is worse here, the reverse of the drive and memory cards: 59 is "bad", 60 to 79 "warn",
  // 80 and up "ok".
  const char* status = health < 60 ? "bad" : health < 80 ? "warn" : "ok";
  HealthMetric m = with(battery(), status, num(std::uint64_t{health}) + "%",
                        "Full charge " + num(full) + " mWh of designed " + num(designed) + " mWh");
  m.progress = health;
  return m;
}

HealthMetric read_memory_metric(ProbeOutput output) {
  if (!output || output->empty()) {
    return with(memory(), "unknown", "-", "Could not query memory");
  }
  const auto fields = split_fields(*output, "|");
  const auto used = unsigned_field<std::uint8_t>(field_at(fields, 0));
  const double total = decimal_field(field_at(fields, 1));
  const double free = decimal_field(field_at(fields, 2));
  // Output "82|15.9|2.9" rates "warn" and reads "82%" with "2.9 GB free of 15.9 GB total"; the
  // status depends on the percentage, not on the sizes.
  const char* status = used < 75 ? "ok" : used < 90 ? "warn" : "bad";
  HealthMetric m =
      with(memory(), status, num(std::uint64_t{used}) + "%",
           decimal_text(free, 1) + " GB free of " + decimal_text(total, 1) + " GB total");
  m.progress = used;
  return m;
}

HealthMetric read_thermal_metric(ProbeOutput output) {
  if (!output || output->empty()) {
    return with(thermal(), "unknown", "-", "Thermal probe unavailable on this system");
  }
  const auto fields = split_fields(*output, "|");
  // -1 stands for no reading, and the checks below treat any negative temperature that way.
  const std::int32_t temp = signed_field(field_at(fields, 0), -1);
  const auto thr = unsigned_field<std::uint32_t>(field_at(fields, 1));
  const std::string throttles = num(std::uint64_t{thr});
  // With neither a temperature nor a throttle event there is nothing to judge, so the card is
  // marked not applicable instead of "ok".
  if (temp < 0 && thr == 0) {
    HealthMetric m = with(thermal(), "unknown", "N/A",
                          "No ACPI thermal sensors exposed on this system; no power-throttle "
                          "events to analyse either.");
    m.applicable = false;
    return m;
  }
  // Throttle events alone can still rate the card: 1 to 5 give "warn", 6 or more "bad".
  if (temp < 0) {
    return with(thermal(), thr < 6 ? "warn" : "bad", throttles + " throttles/24h",
                "CPU power-throttle events recorded in the past day (" + throttles + ").");
  }
  // The worse of the two readings wins. 72 degrees with 3 throttle events is "warn" although the
  // temperature alone would be "ok"; 90 degrees is "bad" even with no events.
  const char* status = (temp > 89 || thr > 5) ? "bad" : (temp >= 80 || thr > 0) ? "warn" : "ok";
  const std::string degrees = num(std::int64_t{temp}) + std::string(kDegrees);
  std::string detail =
      thr > 0 ? "Hottest zone " + degrees + std::string(kDot) + throttles +
                    " throttle events in last 24h"
              : "Hottest ACPI zone " + degrees + std::string(kDot) + "no recent throttle events";
  return with(thermal(), status, degrees, std::move(detail));
}

HealthMetric read_network_metric(ProbeOutput output) {
  if (!output || output->empty()) {
    return with(network(), "unknown", "-", "No active network adapter detected");
  }
  // The double bar has to be split first, since the link half uses single bars between its own
  // fields. A missing latency half reads as "-1", meaning unreachable.
  const auto halves = split_fields(*output, "||", 2);
  const std::string_view link = halves[0];
  const std::string latency_text = trim_unicode(field_at(halves, 1).value_or("-1"));
  const std::int32_t lat = signed_field(std::string_view(latency_text), -1);
  const auto parts = split_fields(link, "|");
  const std::string_view name = parts[0];
  const auto mbps = unsigned_field<std::uint32_t>(field_at(parts, 1));
  const std::string_view media = field_at(parts, 2).value_or("");
  const std::string target(kLatencyTarget);
  const std::string ms = num(std::int64_t{lat});
  std::string status;
  if (lat < 0) {
    status = "bad";
  } else if (mbps > 0) {
    // At 100 Mbps and 80 ms the card is still "ok"; 99 Mbps or 81 ms makes it "warn". Without a
    // known speed, latency decides alone.
    status = (mbps < 100 || lat > 80) ? "warn" : "ok";
  } else {
    status = lat > 80 ? "warn" : "ok";
  }
  // Zero counts as an answer, so a reply in under a millisecond shows "0 ms" and not "Offline".
  std::string value = lat >= 0 ? ms + " ms" : "Offline";
  std::string detail;
  if (name.empty()) {
    detail = lat >= 0 ? "Reached " + target + " in " + ms + "ms" : "Could not reach " + target;
  } else if (mbps == 0) {
    // With no speed the detail is just the adapter name and medium; the latency or "Offline" is
    // already in the value.
    detail = std::string(name) + " " + std::string(media);
  } else {
    detail =
        std::string(name) + std::string(kDot) + num(std::uint64_t{mbps}) + " Mbps " +
        std::string(media) +
        (lat >= 0 ? std::string(kDot) + ms + "ms to " + target : std::string(kDot) + "offline");
  }
  return with(network(), std::move(status), std::move(value), std::move(detail));
}

}  // namespace corvantix::health
