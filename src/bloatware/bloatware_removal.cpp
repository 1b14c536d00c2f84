/*
 * Removes catalogue programs in two ways: a winget entry is matched to an installed program whose
 * own uninstaller is started, and an AppX entry is removed for all users by a PowerShell script.
 * That script needs elevation, so it runs here when the process is elevated and otherwise through
 * a worker, which comes back to the same function by a registered handler. A bulk removal does its
 * AppX entries first as one batch, then the others one at a time, watching a shared cancel flag.
 * The finish functions write the outcome to the audit log.
 */
#include "bloatware/bloatware_removal.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>

#include "apps/uninstall_entries.h"
#include "bloatware/bloatware_scripts.h"
#include "cleanup/audit_log.h"
#include "common/elevation.h"
#include "common/powershell_literal.h"
#include "common/powershell_runner.h"
#include "common/script_slots.h"
#include "core/text.h"
#include "core/unicode_case.h"
#include "platform/registry.h"

namespace corvantix::bloatware {

namespace {

// Sequentially consistent: a cancel is seen by every bulk removal running at that moment.
std::atomic<bool> g_bulk_cancel{false};

// The result points into `entries` and is valid only as long as that vector is alive and
// unchanged.
const BloatwareEntry* find_entry(const std::vector<BloatwareEntry>& entries, std::string_view id) {
  for (const BloatwareEntry& entry : entries) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

// The identifier is a fragment of the display name, compared without regard to case, and must fit
// exactly one installed program. The programs are listed anew on each call, so earlier removals in
// a bulk run can show.
BloatwareRemoval remove_winget_program(const RemovalPorts& ports, const BloatwareEntry& entry) {
  const std::string fragment = unicode_lower(entry.identifier);
  std::vector<apps::InstalledApp> matches;
  for (apps::InstalledApp& app : ports.sources.installed_programs()) {
    if (unicode_lower(app.name).find(fragment) != std::string::npos) matches.push_back(app);
  }
  if (matches.empty()) return {entry.id, false, "not installed"};
  // A fragment that several programs share would let the first of them (not
  // necessarily the one the user saw) be uninstalled quietly.
  if (matches.size() > 1) {
    std::string names;
    for (const apps::InstalledApp& app : matches) {
      if (!names.empty()) names += ", ";
      names += app.name;
    }
    return {entry.id, false,
            "several installed programs match '" + entry.identifier + "': " + names};
  }
  const apps::UninstallResult launched = ports.launch(matches.front(), true);
  if (launched.error) return {entry.id, false, *launched.error};
  // Success means that the uninstaller was started, not that the program is gone.
  return {entry.id, launched.launched,
          launched.launched ? "Uninstaller launched" : "Failed to launch uninstaller"};
}

elevated::ElevatedResult appx_through_worker(const RemovalPorts& ports, const std::string& id) {
  elevated::ElevatedRunResult ran = ports.run_elevated({elevated::RemoveAppxAllUsers{id}});
  if (!ran.ok()) return {false, elevated::format_elevated_run_error(*ran.error)};
  // back() on an empty vector is undefined, so a run without results has to be caught first.
  if (ran.results.empty()) return {false, "Empty elevated result"};
  return ran.results.back();
}

// The outcome of every id of the Store batch, keyed by id.
std::map<std::string, elevated::ElevatedResult> run_appx_batch(
    const RemovalPorts& ports, const std::vector<std::string>& batch) {
  std::map<std::string, elevated::ElevatedResult> outcomes;
  // Without this, a bulk removal with no AppX entry would still start an elevated run.
  if (batch.empty()) return outcomes;
  if (ports.elevated()) {
    for (const std::string& id : batch) outcomes[id] = remove_appx_all_users(ports.sources, id);
    return outcomes;
  }
  // All ids share a single elevated run, in batch order, which the matching by position below
  // relies on.
  std::vector<elevated::ElevatedTask> tasks;
  for (const std::string& id : batch) tasks.emplace_back(elevated::RemoveAppxAllUsers{id});
  elevated::ElevatedRunResult ran = ports.run_elevated(std::move(tasks));
  if (!ran.ok()) {
    const std::string text = elevated::format_elevated_run_error(*ran.error);
    // The run failed as a whole, so every id gets the same text.
    for (const std::string& id : batch) outcomes[id] = {false, text};
    return outcomes;
  }
  // Matched by position; surplus results or ids stay unmatched.
  const std::size_t n = std::min(batch.size(), ran.results.size());
  // With three ids and two results, the third id gets no outcome and the caller reports
  // kNoBatchResult for it.
  for (std::size_t i = 0; i < n; ++i) outcomes[batch[i]] = ran.results[i];
  return outcomes;
}

}  // namespace

// The functions hold `ctx` by reference, so it must outlive the returned sources. The registry is
// opened on each call and closed again once the entries are listed.
StateSources system_state_sources(const platform::Context& ctx) {
  return {[&ctx](std::string_view script) { return run_powershell(ctx, script); },
          [] {
            const std::unique_ptr<platform::Registry> registry = platform::make_system_registry();
            return apps::list_uninstall_entries(*registry);
          }};
}

RemovalPorts system_removal_ports(const platform::Context& ctx) {
  return {system_state_sources(ctx),
          [&ctx](const apps::InstalledApp& app, bool quiet) {
            return apps::launch_uninstaller(ctx, app, quiet);
          },
          [] { return is_process_elevated(); }, elevated::system_elevated_task_runner()};
}

// For "Vendor.App_abc123" the slots receive the full family name and the prefix "Vendor.App*". A
// name without "_" is used whole, because substr accepts npos as a length.
std::string appx_removal_script(std::string_view family_name) {
  const std::string prefix = std::string(family_name.substr(0, family_name.find('_'))) + "*";
  // Each slot includes its single quotes, so the replacement must be a complete PowerShell
  // literal; plain text would break the script.
  return fill_script_slots(appx_package_removal_script(),
                           {{"'FAMILY_NAME'", powershell_single_quoted(family_name)},
                            {"'NAME_PREFIX*'", powershell_single_quoted(prefix)}});
}

// Takes an id and looks it up in the catalogue, so the package name put into the script comes from
// there and not from the caller. Must run in an elevated process.
elevated::ElevatedResult remove_appx_all_users(const StateSources& sources, std::string_view id) {
  const std::vector<BloatwareEntry> entries = list_bloatware_states(sources);
  const BloatwareEntry* entry = find_entry(entries, id);
  if (entry == nullptr) return {false, "Unknown bloatware id '" + std::string(id) + "'"};
  if (entry->kind != kKindAppx) {
    return {false, "Bloatware id '" + std::string(id) + "' is not an AppX package"};
  }
  std::string output = sources.powershell(appx_removal_script(entry->identifier));
  const std::string trimmed = trim_unicode(output);
  // White space around the output is ignored, so "\r\nOK\r\n" counts as removed. Anything else,
  // even no output, is a failure that returns the untrimmed output as its message.
  if (trimmed.size() >= 2 && trimmed.starts_with("OK")) return {true, "Removed"};
  return {false, std::move(output)};
}

BloatwareRemoval remove_bloatware_one(const RemovalPorts& ports, const BloatwareEntry& entry) {
  if (entry.kind == kKindWinget) return remove_winget_program(ports, entry);
  if (entry.kind == kKindAppx) {
    const elevated::ElevatedResult done = ports.elevated()
                                              ? remove_appx_all_users(ports.sources, entry.id)
                                              : appx_through_worker(ports, entry.id);
    return {entry.id, done.ok, done.message};
  }
  return {entry.id, false, "unknown kind"};
}

BloatwareRemoval remove_bloatware(const RemovalPorts& ports, std::string_view id) {
  const std::vector<BloatwareEntry> entries = list_bloatware_states(ports.sources);
  const BloatwareEntry* entry = find_entry(entries, id);
  if (entry == nullptr) return {std::string(id), false, "unknown id"};
  return remove_bloatware_one(ports, *entry);
}

// Gives one result for each requested id, in the order asked, repeated ids included. The catalogue
// states are read once and serve the whole run.
std::vector<BloatwareRemoval> remove_bloatware_bulk(const RemovalPorts& ports,
                                                    const std::vector<std::string>& ids) {
  // A cancel made while nothing was running would otherwise stop this run at once.
  g_bulk_cancel = false;
  const std::vector<BloatwareEntry> entries = list_bloatware_states(ports.sources);

  std::vector<std::string> batch;
  for (const std::string& id : ids) {
    const BloatwareEntry* entry = find_entry(entries, id);
    if (entry != nullptr && entry->kind == kKindAppx) batch.push_back(id);
  }
  std::sort(batch.begin(), batch.end());
  // unique only drops neighbours, hence the sort. An id asked for twice is removed once, and both
  // its places in the results show that outcome.
  batch.erase(std::unique(batch.begin(), batch.end()), batch.end());
  const std::map<std::string, elevated::ElevatedResult> outcomes = run_appx_batch(ports, batch);

  std::vector<BloatwareRemoval> results;
  bool cancelled = false;
  for (const std::string& id : ids) {
    const BloatwareEntry* entry = find_entry(entries, id);
    if (entry != nullptr && entry->kind == kKindAppx) {
      // The batch has already carried this removal out, whatever the flag says now.
      auto found = outcomes.find(id);
      if (found == outcomes.end()) {
        results.push_back({id, false, std::string(kNoBatchResult)});
      } else {
        results.push_back({id, found->second.ok, found->second.message});
      }
      continue;
    }
    // Kept in a local once seen, because another bulk run clears the shared flag when it starts or
    // ends. From then on, each remaining id outside the batch is reported as cancelled.
    if (!cancelled) cancelled = g_bulk_cancel;
    if (cancelled) {
      results.push_back({id, false, std::string(kCancelledByUser)});
    } else if (entry == nullptr) {
      results.push_back({id, false, "unknown id"});
    } else {
      results.push_back(remove_bloatware_one(ports, *entry));
    }
  }
  g_bulk_cancel = false;
  return results;
}

// Interrupts nothing: a removal in progress finishes, and the flag is looked at before the next
// entry that is not AppX.
void cancel_bloatware_bulk() { g_bulk_cancel = true; }

// An absent outcome means that the job was lost, and is logged as a failure. The log takes the
// `id` argument, since the substitute result has an empty id.
BloatwareRemoval finish_bloatware_removal(const platform::Context& ctx,
                                          const platform::ProcessLocks& locks, std::string_view id,
                                          std::optional<BloatwareRemoval> outcome) {
  BloatwareRemoval result =
      outcome ? std::move(*outcome) : BloatwareRemoval{"", false, "join error"};
  std::optional<std::string_view> error;
  // A view into `result`, so the log entry has to be written before `result` is returned.
  if (!result.ok) error = result.message;
  cleanup::audit_log_append(ctx, locks, "bloatware-remove", id, 0, result.ok, error);
  return result;
}

// Writes one log entry for the whole run. Three requested with two removed gives "3 apps (2 ok)"
// and a failure; a lost job gives "3 apps (0 ok)".
std::vector<BloatwareRemoval> finish_bloatware_bulk(
    const platform::Context& ctx, const platform::ProcessLocks& locks, std::size_t requested,
    std::optional<std::vector<BloatwareRemoval>> outcome) {
  std::vector<BloatwareRemoval> results =
      outcome ? std::move(*outcome) : std::vector<BloatwareRemoval>{};
  const auto ok_count = static_cast<std::size_t>(std::count_if(
      results.begin(), results.end(), [](const BloatwareRemoval& r) { return r.ok; }));
  const std::string target =
      std::to_string(requested) + " apps (" + std::to_string(ok_count) + " ok)";
  // An empty list would pass the comparison as 0 == 0, so it is ruled out explicitly.
  const bool all_ok = !results.empty() && ok_count == results.size();
  cleanup::audit_log_append(ctx, locks, "bloatware-remove-bulk", target, 0, all_ok, std::nullopt);
  return results;
}

void register_remove_appx_handler(elevated::TaskHandlers& handlers) {
  // The task carries only the id, so unknown ids and ids of another kind are refused in the worker
  // as well.
  handlers.on<elevated::RemoveAppxAllUsers>(
      [](const elevated::TaskRunContext& run, const elevated::RemoveAppxAllUsers& task) {
        // The worker reads the catalogue states again in its own process.
        return remove_appx_all_users(system_state_sources(run.ctx), task.bloatware_id);
      });
}

}  // namespace corvantix::bloatware
