/*
 * Edits the stored exclusion list by reading it whole, changing it in memory and writing it back.
 * Adding and removing compare entries by their normalised ids, then share one helper that writes
 * the list and audits the outcome.
 */
#include "performance/excluded_apps.h"

#include <algorithm>
#include <string>
#include <vector>

#include "cleanup/audit_log.h"
#include "performance/app_id.h"
#include "performance/running_app_stores.h"

namespace corvantix::performance {

namespace {

// The audit line comes after the write so that it can record success or the error text. It carries
// the id as the caller gave it, and the caller gets the write's status.
Status write_and_audit(const platform::Context& ctx, const platform::ProcessLocks& audit_locks,
                       std::string_view action, std::string_view app_id,
                       const std::vector<std::string>& ids) {
  Status written = write_excluded_apps(ctx, ids);
  std::optional<std::string_view> error;
  if (!written) error = written.error();
  cleanup::audit_log_append(ctx, audit_locks, action, app_id, 0, static_cast<bool>(written), error);
  return written;
}

}  // namespace

Status add_excluded_app(const platform::Context& ctx, const platform::ProcessLocks& audit_locks,
                        std::string_view app_id) {
  const std::string id = normalize_app_id(app_id);
  std::vector<std::string> ids = read_excluded_apps(ctx);
  // Stored entries are normalised too, so "C:/Apps/X.exe" in the file counts as present when
  // "c:\apps\x.exe" is added.
  const bool present = std::any_of(
      ids.begin(), ids.end(), [&id](const std::string& e) { return normalize_app_id(e) == id; });
  if (!present) ids.push_back(id);
  return write_and_audit(ctx, audit_locks, "perf-exclude-add", app_id, ids);
}

Status remove_excluded_app(const platform::Context& ctx, const platform::ProcessLocks& audit_locks,
                           std::string_view app_id) {
  const std::string id = normalize_app_id(app_id);
  std::vector<std::string> ids = read_excluded_apps(ctx);
  // Duplicates that differ in case or slashes go together; with no match the list is written back
  // unchanged.
  std::erase_if(ids, [&id](const std::string& e) { return normalize_app_id(e) == id; });
  return write_and_audit(ctx, audit_locks, "perf-exclude-remove", app_id, ids);
}

}  // namespace corvantix::performance
