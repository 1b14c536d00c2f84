#pragma once
// The two files of the running apps in their own data folder: the sleep leases
// ("sleeping_processes.json") and the excluded app ids ("excluded_processes.json").
// Both are replaced by a rename, so readers take no lock and see one whole version.
#include <string>
#include <vector>

#include "core/result.h"
#include "performance/running_app_records.h"
#include "platform/context.h"

namespace corvantix::performance {

// The local application-data folder, else the roaming one, else the temporary folder,
// joined with "Corvantix"; created with its parents at each call (a failure is left to
// the read or write that follows).
std::string running_apps_data_dir(const platform::Context& ctx);
std::string sleep_leases_path(const platform::Context& ctx);
std::string excluded_apps_path(const platform::Context& ctx);

// Every failure (missing, unreadable, not UTF-8, not an array of leases) reads as none.
std::vector<SleepingApp> read_sleep_leases(const platform::Context& ctx);
// Indented; the system's text alone when the temporary file or the rename fails.
Status write_sleep_leases(const platform::Context& ctx, const std::vector<SleepingApp>& leases);

// Every failure reads as an empty list.
std::vector<std::string> read_excluded_apps(const platform::Context& ctx);
Status write_excluded_apps(const platform::Context& ctx, const std::vector<std::string>& ids);

// The readings above, for the fuzzer: none for a text that is not the whole form.
std::optional<std::vector<SleepingApp>> parse_sleep_leases(std::string_view text);
std::optional<std::vector<std::string>> parse_excluded_apps(std::string_view text);

}  // namespace corvantix::performance
