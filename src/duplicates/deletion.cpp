#include "duplicates/deletion.h"

#include <limits>

#include "cleanup/path_safety.h"
#include "duplicates/finder.h"
#include "duplicates/network_path.h"

namespace corvantix::duplicates {

namespace {

std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

}  // namespace

DeleteReport delete_duplicates(const cleanup::RemovalPorts& ports,
                               const std::vector<DeleteTarget>& targets) {
  const platform::Context& ctx = ports.ctx;
  DeleteReport report;
  for (const DeleteTarget& target : targets) {
    const std::string& path = target.path;
    auto refuse = [&](std::string reason) { report.refused.push_back({path, std::move(reason)}); };
    if (is_network_path(ctx, path)) {
      refuse(cleanup::path_refusal_text(cleanup::PathRefusal{cleanup::PathRefusal::NetworkPath}));
      continue;
    }
    // The entry itself: a file swapped for a link since the scan is not followed.
    auto info = ctx.fs->lstat(path);
    if (!info) {
      report.errors.push_back({path, "stat failed: " + info.error()});
      continue;
    }
    if (info->is_dir || info->is_symlink) {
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
