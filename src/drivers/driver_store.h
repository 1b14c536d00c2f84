#pragma once
// The driver store: the packages Windows has published (pnputil's list, read through
// PowerShell) and their removal, which needs administrator rights and goes through the
// elevated worker when this process does not have them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "elevated/client.h"
#include "elevated/task_handlers.h"
#include "platform/context.h"
#include "platform/process_lock.h"
#include "wire/record.h"

namespace corvantix::drivers {

struct DriverEntry {
  std::string published_name;  // "oem<N>.inf": the handle for removal
  std::string original_name;
  std::string provider;
  std::string driver_class;
  std::string date;  // month/day/year as pnputil prints it, or empty
  std::string version;
  std::uint64_t size_bytes = 0;
  bool operator==(const DriverEntry&) const = default;
};

struct DriverRemoveResult {
  std::string published_name;  // as the caller passed it
  bool ok = false;
  std::string message;
  bool operator==(const DriverRemoveResult&) const = default;
};

// The listing script's output: empty or "[]" is no entries; one object or an array of
// them; an element that does not decode is skipped; text that is not one JSON value
// gives no entries.
std::vector<DriverEntry> parse_driver_entries(std::string_view text);

// Runs the listing script; never fails (every failure is a shorter or empty list).
std::vector<DriverEntry> query_driver_store(const platform::Context& ctx);

// Runs "<System32>\pnputil.exe /delete-driver <name> [/force]" here and waits: ok for
// exit code 0, the message is the trimmed output directly followed by the trimmed error
// text. Checks nothing: callers hand it a checked name.
elevated::ElevatedResult delete_driver_package(const platform::Context& ctx,
                                               std::string_view published_name, bool force);

// The worker's check of a name, used on both roads so that a name gets the same answer
// elevated or not: none when `name` trimmed is "oem<digits>.inf", else the refusal.
std::optional<std::string> published_name_problem(std::string_view name);

// The text when the worker answered with no result at all.
inline constexpr std::string_view kEmptyElevatedResult = elevated::kEmptyElevatedResult;

// Removes one package: "empty name" for a blank name, the worker's refusal for a name of
// another form, else pnputil here when `elevated`, or one removeDriver task through
// `run_elevated` (its last result; a failed run gives its display text).
elevated::ElevatedResult remove_driver_package(std::string_view published_name, bool force,
                                               const platform::Context& ctx, bool elevated,
                                               const elevated::ElevatedTaskRunner& run_elevated);

// The answer to a removal and its audit line "driver-remove" ("driver-remove-force" with
// `force`), target the name untrimmed. No `outcome` means the job did not finish: ok
// false, "join error" and an empty name in the answer.
DriverRemoveResult finish_driver_removal(const platform::Context& ctx,
                                         const platform::ProcessLocks& locks,
                                         std::string_view published_name, bool force,
                                         std::optional<elevated::ElevatedResult> outcome);

// The worker's run of removeDriver tasks (the name arrives trimmed and checked).
void register_driver_removal_handler(elevated::TaskHandlers& handlers);

}  // namespace corvantix::drivers

namespace corvantix::wire {

template <>
struct Record<drivers::DriverEntry> {
  static constexpr std::string_view name = "DriverEntry";
  static constexpr auto fields = std::make_tuple(
      field("publishedName", &drivers::DriverEntry::published_name),
      field("originalName", &drivers::DriverEntry::original_name),
      field("provider", &drivers::DriverEntry::provider),
      field("class", &drivers::DriverEntry::driver_class),
      field("date", &drivers::DriverEntry::date), field("version", &drivers::DriverEntry::version),
      field("sizeBytes", &drivers::DriverEntry::size_bytes));
};

template <>
struct Record<drivers::DriverRemoveResult> {
  static constexpr std::string_view name = "DriverRemoveResult";
  static constexpr auto fields =
      std::make_tuple(field("publishedName", &drivers::DriverRemoveResult::published_name),
                      field("ok", &drivers::DriverRemoveResult::ok),
                      field("message", &drivers::DriverRemoveResult::message));
};

}  // namespace corvantix::wire
