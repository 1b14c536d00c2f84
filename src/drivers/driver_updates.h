#pragma once
// Driver updates: what Windows Update offers for this machine ("wua") and signed drivers
// older than two years ("stale"), each with a device category, and a count per category.
// Both lists come from PowerShell; nothing is installed or changed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context.h"
#include "wire/record.h"

namespace corvantix::drivers {

// One record as the two scripts print it; every key may be missing.
struct RawDriverRecord {
  std::string title, driver_class, provider, model, driver_date, hardware_id, severity;
  std::vector<std::string> kb_ids;
  std::string support_url;
};

struct DriverUpdate {
  std::string title;
  std::string driver_class;
  std::string category;
  std::string provider;
  std::string model;
  std::string driver_date;  // "yyyy-MM-dd" or empty
  std::string hardware_id;  // one or more hardware IDs separated by ";"
  std::string severity;
  std::vector<std::string> kb_ids;
  std::string support_url;
  std::string source;  // "wua" or "stale"
  bool operator==(const DriverUpdate&) const = default;
};

struct DriverCategoryCount {
  std::string category;
  std::uint64_t count = 0;
  bool operator==(const DriverCategoryCount&) const = default;
};

struct DriverUpdatesReport {
  std::vector<DriverUpdate> entries;
  std::vector<DriverCategoryCount> by_category;
  std::optional<std::string> error;  // none when the Windows Update search worked
};

// "Audio", "Connectivity", "Display", "Storage", "Input", "Printer" or "Other", from the
// class trimmed and in ASCII lower case.
std::string driver_category(std::string_view driver_class);

// The pieces of a hardwareId text split at ";", trimmed and in ASCII lower case, empty
// pieces dropped.
std::vector<std::string> hardware_id_keys(std::string_view hardware_id);

// One script's output read as entries of `source`: empty or "[]" (trimmed) is none; one
// object or an array; a record that does not decode is skipped.
std::vector<DriverUpdate> parse_driver_updates(std::string_view text, std::string_view source);

// The search's failure text as the report shows it: the trimmed rest of the first line
// holding "WUA_ERROR:", else the whole text.
std::string windows_update_error(std::string_view failure);

// Runs the Windows Update script, then (when the search worked) the stale-driver script.
DriverUpdatesReport find_driver_updates(const platform::Context& ctx);

}  // namespace corvantix::drivers

namespace corvantix::wire {

template <>
struct Record<drivers::RawDriverRecord> {
  static constexpr std::string_view name = "RawEntry";
  static constexpr auto fields =
      std::make_tuple(defaulted_field("title", &drivers::RawDriverRecord::title),
                      defaulted_field("driverClass", &drivers::RawDriverRecord::driver_class),
                      defaulted_field("provider", &drivers::RawDriverRecord::provider),
                      defaulted_field("model", &drivers::RawDriverRecord::model),
                      defaulted_field("driverDate", &drivers::RawDriverRecord::driver_date),
                      defaulted_field("hardwareID", &drivers::RawDriverRecord::hardware_id),
                      defaulted_field("severity", &drivers::RawDriverRecord::severity),
                      defaulted_field("kbIds", &drivers::RawDriverRecord::kb_ids),
                      defaulted_field("supportUrl", &drivers::RawDriverRecord::support_url));
};

template <>
struct Record<drivers::DriverUpdate> {
  static constexpr std::string_view name = "DriverUpdate";
  static constexpr auto fields =
      std::make_tuple(field("title", &drivers::DriverUpdate::title),
                      field("driverClass", &drivers::DriverUpdate::driver_class),
                      field("category", &drivers::DriverUpdate::category),
                      field("provider", &drivers::DriverUpdate::provider),
                      field("model", &drivers::DriverUpdate::model),
                      field("driverDate", &drivers::DriverUpdate::driver_date),
                      field("hardwareId", &drivers::DriverUpdate::hardware_id),
                      field("severity", &drivers::DriverUpdate::severity),
                      field("kbIds", &drivers::DriverUpdate::kb_ids),
                      field("supportUrl", &drivers::DriverUpdate::support_url),
                      field("source", &drivers::DriverUpdate::source));
};

template <>
struct Record<drivers::DriverCategoryCount> {
  static constexpr std::string_view name = "DriverCategoryCount";
  static constexpr auto fields =
      std::make_tuple(field("category", &drivers::DriverCategoryCount::category),
                      field("count", &drivers::DriverCategoryCount::count));
};

template <>
struct Record<drivers::DriverUpdatesReport> {
  static constexpr std::string_view name = "DriverUpdatesReport";
  static constexpr auto fields =
      std::make_tuple(field("entries", &drivers::DriverUpdatesReport::entries),
                      field("byCategory", &drivers::DriverUpdatesReport::by_category),
                      field("error", &drivers::DriverUpdatesReport::error));
};

}  // namespace corvantix::wire
