/*
 * Deletes leftover downloads by reading the owner's process id back out of the names that
 * download_update_asset builds. Age is judged first, then whether the owner still runs. Failures
 * to list or remove are ignored, so the clean-up cannot stop its caller.
 */
#include "update/stale_downloads.h"

#include <chrono>
#include <optional>
#include <string>

#include "core/winpath.h"
#include "update/update_download.h"

namespace corvantix::update {

namespace {

constexpr std::chrono::seconds kStaleAge{86400};

// The owner's id: the decimal number after the prefix, up to the next "-".
std::optional<std::uint32_t> owner_of(std::string_view name) {
  // The caller must have checked the prefix already; a shorter name would make substr throw.
  std::string_view id = name.substr(kDownloadPrefix.size());
  id = id.substr(0, id.find('-'));
  if (id.starts_with('+')) id.remove_prefix(1);
  if (id.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : id) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Testing after each digit keeps the 64-bit value from overflowing: "4294967296" is refused at
    // its last digit.
    if (value > 0xffffffffu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

void clean_stale_update_downloads(const platform::Context& ctx,
                                  const platform::ProcessTable& processes) {
  const std::optional<std::string> temp = ctx.folders->path(platform::KnownFolder::Temp);
  if (!temp) return;
  Result<std::vector<platform::DirEntry>> entries = ctx.fs->list_dir(*temp);
  if (!entries) return;
  const platform::TimePoint now = ctx.clock->now();
  for (const platform::DirEntry& entry : *entries) {
    if (!entry.name.starts_with(kDownloadPrefix) || entry.info.is_dir) continue;
    const std::string path = winpath::join(*temp, entry.name);
    // Age comes before the owner check because process ids are reused, and a new process could
    // otherwise keep an old file alive.
    if (now - entry.info.modified > kStaleAge) {
      (void)ctx.fs->remove_file(path);
      continue;
    }
    const std::optional<std::uint32_t> owner = owner_of(entry.name);
    if (!owner) continue;
    const std::optional<bool> running = processes.is_running(*owner);
    // An unknown answer keeps the file; only a definite "not running" removes it.
    if (running && !*running) (void)ctx.fs->remove_file(path);
  }
}

}  // namespace corvantix::update
