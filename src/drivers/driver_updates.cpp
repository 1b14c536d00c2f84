/*
 * Builds the driver update report by running two PowerShell scripts in turn and merging their JSON
 * output. The Windows Update search comes first: if it fails, the report holds only an error text,
 * while a failed stale-driver run merely adds no entries. Lower-case hardware ID keys link the two
 * lists, so that a stale device sharing an ID with an offer is left out. Categories are counted
 * last, over the merged entries.
 */
#include "drivers/driver_updates.h"

#include <algorithm>
#include <map>
#include <set>

#include "common/powershell_runner.h"
#include "core/text.h"
#include "drivers/driver_scripts.h"
#include "wire/json.h"

namespace corvantix::drivers {

namespace {

// Class names must be written in lower case here: driver_category compares them byte for byte with
// a lowered key, so a capital letter would never match.
struct CategoryRow {
  std::string_view category;
  std::initializer_list<std::string_view> classes;
};

// In the order the report lists its counts; every other class is "Other".
const CategoryRow kCategories[] = {
    {"Audio", {"media", "sound", "mediadevice", "audioendpoint"}},
    {"Connectivity", {"net", "wpd", "bluetooth", "modem", "ports", "wceusbs"}},
    {"Display", {"display", "monitor"}},
    {"Storage", {"hdc", "scsiadapter", "diskdrive", "volume", "storage"}},
    {"Input", {"mouse", "keyboard", "hidclass", "humaninterfacedevice"}},
    {"Printer", {"printer", "image", "imagingdevice"}},
};

std::vector<DriverCategoryCount> count_categories(const std::vector<DriverUpdate>& entries) {
  std::map<std::string, std::uint64_t> counts;
  for (const DriverUpdate& e : entries) ++counts[e.category];
  std::vector<DriverCategoryCount> out;
  for (const CategoryRow& row : kCategories) {
    auto found = counts.find(std::string(row.category));
    if (found == counts.end()) continue;
    out.push_back({found->first, found->second});
    // Erasing what was just reported leaves only the categories without a row for the last loop.
    // Counts of Other 1, Display 2 and Audio 3 come out as Audio, Display, Other.
    counts.erase(found);
  }
  // The rest in byte order, which std::map keeps.
  for (const auto& [category, count] : counts) out.push_back({category, count});
  return out;
}

}  // namespace

std::string driver_category(std::string_view driver_class) {
  const std::string key = ascii_lower(trim_unicode(driver_class));
  for (const CategoryRow& row : kCategories) {
    for (std::string_view c : row.classes) {
      if (c == key) return std::string(row.category);
    }
  }
  return "Other";
}

std::vector<std::string> hardware_id_keys(std::string_view hardware_id) {
  std::vector<std::string> out;
  for (const std::string& piece : split_collect(hardware_id, ';')) {
    std::string key = ascii_lower(trim_unicode(piece));
    if (!key.empty()) out.push_back(std::move(key));
  }
  return out;
}

std::vector<DriverUpdate> parse_driver_updates(std::string_view text, std::string_view source) {
  std::vector<DriverUpdate> out;
  const std::string trimmed = trim_unicode(text);
  if (trimmed.empty() || trimmed == "[]") return out;
  auto value = wire::parse_json(trimmed, wire::RepeatedKeys::keep);
  if (!value) return out;
  auto take = [&out, source](const wire::Json& element) {
    if (!element.is_object()) return;
    auto raw = wire::decode<RawDriverRecord>(element);
    if (!raw) return;
    // The class is stored as the script gave it and only the category uses the normalised form: "
    // NET " keeps its text and counts as "Connectivity".
    out.push_back(DriverUpdate{raw->title, raw->driver_class, driver_category(raw->driver_class),
                               raw->provider, raw->model, raw->driver_date, raw->hardware_id,
                               raw->severity, raw->kb_ids, raw->support_url, std::string(source)});
  };
  if (value->is_array()) {
    for (const wire::Json& element : *value) take(element);
  } else {
    take(*value);
  }
  return out;
}

std::string windows_update_error(std::string_view failure) {
  constexpr std::string_view kMarker = "WUA_ERROR:";
  for (const std::string& line : split_collect(failure, '\n')) {
    const std::size_t at = line.find(kMarker);
    // The marker may stand anywhere in the line: "x WUA_ERROR: no service" gives "no service". A
    // marker with nothing behind it gives an empty text, not the whole failure.
    if (at != std::string::npos) return trim_unicode(line.substr(at + kMarker.size()));
  }
  return std::string(failure);
}

DriverUpdatesReport find_driver_updates(const platform::Context& ctx) {
  DriverUpdatesReport report;
  auto searched = run_powershell_result(ctx, windows_update_drivers_script());
  if (!searched) {
    // No partial data: the stale list is not looked at either.
    report.error = windows_update_error(searched.error());
    return report;
  }
  report.entries = parse_driver_updates(*searched, "wua");
  std::set<std::string> offered;
  for (const DriverUpdate& e : report.entries) {
    for (std::string& key : hardware_id_keys(e.hardware_id)) offered.insert(std::move(key));
  }
  // A failed run is turned into empty text below, which parses to no entries. The report's error
  // stays unset, so the result looks the same as when nothing is stale.
  auto stale_output = run_powershell_result(ctx, stale_drivers_script());
  // A device that already has an offered update is not reported again as stale.
  for (DriverUpdate& e : parse_driver_updates(stale_output.value_or(""), "stale")) {
    // One shared key is enough to drop the entry. An entry without a hardware ID has no keys and
    // is kept.
    const auto keys = hardware_id_keys(e.hardware_id);
    if (std::any_of(keys.begin(), keys.end(),
                    [&offered](const std::string& k) { return offered.count(k) > 0; })) {
      continue;
    }
    report.entries.push_back(std::move(e));
  }
  report.by_category = count_categories(report.entries);
  return report;
}

}  // namespace corvantix::drivers
