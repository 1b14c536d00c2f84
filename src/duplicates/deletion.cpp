#include "duplicates/deletion.h"

#include <limits>
#include <map>
#include <set>

#include "cleanup/path_safety.h"
#include "duplicates/network_path.h"
#include "modules/duplicate_stages.h"
#include "platform/file_kind.h"

namespace corvantix::duplicates {

namespace {

std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

// One place a copy of a group lives: a file's path or one of its other hard links.
struct CopyPlace {
  std::size_t group = 0;
  const DuplicateFile* file = nullptr;
};

std::map<std::string, CopyPlace> places_of(const std::vector<DuplicateGroup>& groups) {
  std::map<std::string, CopyPlace> places;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (const DuplicateFile& file : groups[g].files) {
      places.emplace(file.path, CopyPlace{g, &file});
      for (const std::string& link : file.hard_link_paths)
        places.emplace(link, CopyPlace{g, &file});
    }
  }
  return places;
}

// Still the file the scan saw: a regular file of its size and last-write second.
bool unchanged_since_scan(const platform::Context& ctx, const std::string& path,
                          const DuplicateFile& scanned) {
  auto info = ctx.fs->lstat(path);
  return info && platform::is_regular_file(*info) && info->size == scanned.size &&
         unix_seconds(info->modified) == scanned.modified;
}

// Why none of a group's targets may go, or nothing when one of the copies that are not
// targets is still on disk as the scan saw it. A copy on a share does not count: it is
// not looked at, so that no share is contacted.
std::optional<std::string> group_refusal(const platform::Context& ctx, const DuplicateGroup& group,
                                         const std::set<std::string>& targets) {
  bool any_kept = false;
  for (const DuplicateFile& file : group.files) {
    std::vector<std::string> paths = file.hard_link_paths;
    paths.insert(paths.begin(), file.path);
    for (const std::string& path : paths) {
      if (targets.contains(path)) continue;
      any_kept = true;
      if (is_network_path(ctx, path)) continue;
      if (unchanged_since_scan(ctx, path, file)) return std::nullopt;
    }
  }
  if (!any_kept) return "refused: every copy of its duplicate group was picked; one must stay";
  return "refused: no copy of its duplicate group that stays is unchanged since scan";
}

}  // namespace

DeleteReport delete_duplicates(const cleanup::RemovalPorts& ports,
                               const std::vector<DuplicateGroup>& scanned,
                               const std::vector<DeleteTarget>& targets) {
  const platform::Context& ctx = ports.ctx;
  const std::map<std::string, CopyPlace> places = places_of(scanned);
  std::set<std::string> target_paths;
  for (const DeleteTarget& target : targets) target_paths.insert(target.path);
  std::map<std::size_t, std::optional<std::string>> group_verdicts;
  const std::unique_ptr<FileChunkReader> reader = port_chunk_reader(*ctx.fs);

  DeleteReport report;
  for (const DeleteTarget& target : targets) {
    const std::string& path = target.path;
    auto refuse = [&](std::string reason) { report.refused.push_back({path, std::move(reason)}); };
    if (is_network_path(ctx, path)) {
      refuse(cleanup::path_refusal_text(cleanup::PathRefusal{cleanup::PathRefusal::NetworkPath}));
      continue;
    }
    const auto place = places.find(path);
    if (place == places.end()) {
      refuse("refused: not a copy found by the last duplicate scan");
      continue;
    }
    const std::size_t group = place->second.group;
    auto verdict = group_verdicts.find(group);
    if (verdict == group_verdicts.end()) {
      verdict =
          group_verdicts.emplace(group, group_refusal(ctx, scanned[group], target_paths)).first;
    }
    if (verdict->second) {
      refuse(*verdict->second);
      continue;
    }
    // The entry itself: a file swapped for a link since the scan is not followed.
    auto info = ctx.fs->lstat(path);
    if (!info) {
      report.errors.push_back({path, "stat failed: " + info.error()});
      continue;
    }
    if (!platform::is_regular_file(*info)) {
      refuse("not a regular file");
      continue;
    }
    if (info->size != target.expected_size) {
      refuse("file size changed since scan");
      continue;
    }
    if (unix_seconds(info->modified) != target.expected_modified) {
      refuse("file modified since scan");
      continue;
    }
    const cleanup::DeletePathFacts facts =
        cleanup::delete_path_facts(ctx, cleanup::remote_drive_query(ctx));
    if (auto refusal = cleanup::check_delete_path(path, facts)) {
      refuse(cleanup::path_refusal_text(*refusal));
      continue;
    }
    // A file rewritten within the same second and at the same size passes the checks
    // above; only its content tells whether it is still a copy.
    const auto digest = content_digest(*reader, *ctx.hashing, path);
    if (!digest) {
      report.errors.push_back({path, "content check failed: the file could not be read"});
      continue;
    }
    if (digest != scanned[group].digest) {
      refuse("file content changed since scan");
      continue;
    }
    const cleanup::DeleteResult recycled = cleanup::recycle_path(ports, path);
    if (recycled.ok) {
      report.deleted.push_back(path);
      report.bytes_freed = saturating_sum(report.bytes_freed, recycled.bytes);
    } else {
      report.errors.push_back({path, recycled.error.value_or("recycle failed")});
    }
  }
  return report;
}

}  // namespace corvantix::duplicates
