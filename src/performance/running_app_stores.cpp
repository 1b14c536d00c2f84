/*
 * Reads and writes two JSON lists, the sleep leases and the excluded app ids, through one pair of
 * shared helpers. A read passes the file's text through the wire decoder, and a failure at either
 * step ends as an empty list. A write encodes the whole list and swaps it in by a rename. No lock
 * is taken here, so a caller that reads, changes and writes back must keep other writers out
 * itself.
 */
#include "performance/running_app_stores.h"

#include "common/atomic_json.h"
#include "core/winpath.h"

namespace corvantix::performance {

namespace {

// Written whole to the sibling ".tmp" file, then renamed over the target; errors are
// the system's text without a prefix.
Status replace_store(const platform::Context& ctx, const std::string& path,
                     const std::string& content) {
  // A failed write returns before the rename, so the store keeps its previous content.
  const std::string tmp = atomic_tmp_path(path);
  if (Status written = ctx.fs->write_file(tmp, content); !written) return written;
  return ctx.fs->rename(tmp, path);
}

template <class T>
std::optional<T> parse_store(std::string_view text) {
  Result<T> parsed = wire::decode_text<T>(text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// Malformed text and a missing file become the same empty value here; parse_store keeps a failed
// parse apart from an empty list.
template <class T>
T read_store(const platform::Context& ctx, const std::string& path) {
  Result<std::string> text = ctx.fs->read_file(path);
  if (!text) return {};
  return parse_store<T>(*text).value_or(T{});
}

}  // namespace

std::string running_apps_data_dir(const platform::Context& ctx) {
  std::optional<std::string> base = ctx.folders->path(platform::KnownFolder::LocalAppData);
  // An empty path counts as missing, so the search moves on to the next folder. If all three give
  // nothing, the name is joined to an empty base.
  if (!base || base->empty()) base = ctx.folders->path(platform::KnownFolder::RoamingAppData);
  if (!base || base->empty()) base = ctx.folders->path(platform::KnownFolder::Temp);
  const std::string dir = winpath::join(base.value_or(""), "Corvantix");
  (void)ctx.fs->create_directories(dir);
  return dir;
}

std::string sleep_leases_path(const platform::Context& ctx) {
  return winpath::join(running_apps_data_dir(ctx), "sleeping_processes.json");
}

std::string excluded_apps_path(const platform::Context& ctx) {
  return winpath::join(running_apps_data_dir(ctx), "excluded_processes.json");
}

std::optional<std::vector<SleepingApp>> parse_sleep_leases(std::string_view text) {
  return parse_store<std::vector<SleepingApp>>(text);
}

std::optional<std::vector<std::string>> parse_excluded_apps(std::string_view text) {
  return parse_store<std::vector<std::string>>(text);
}

std::vector<SleepingApp> read_sleep_leases(const platform::Context& ctx) {
  return read_store<std::vector<SleepingApp>>(ctx, sleep_leases_path(ctx));
}

Status write_sleep_leases(const platform::Context& ctx, const std::vector<SleepingApp>& leases) {
  return replace_store(ctx, sleep_leases_path(ctx), wire::encode_pretty(leases));
}

std::vector<std::string> read_excluded_apps(const platform::Context& ctx) {
  return read_store<std::vector<std::string>>(ctx, excluded_apps_path(ctx));
}

Status write_excluded_apps(const platform::Context& ctx, const std::vector<std::string>& ids) {
  return replace_store(ctx, excluded_apps_path(ctx), wire::encode_pretty(ids));
}

}  // namespace corvantix::performance
