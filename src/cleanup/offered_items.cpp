#include "cleanup/offered_items.h"

#include <algorithm>

#include "cleanup/path_safety.h"

namespace corvantix::cleanup {

void leave_out_refused_files(const platform::Context& ctx, ScanResult& result) {
  const bool any_file =
      std::any_of(result.items.begin(), result.items.end(),
                  [](const ScanItem& item) { return item.kind == ItemKind::file; });
  if (!any_file) return;
  // One reading of the environment for the whole result, as the removal reads it.
  const DeletePathFacts facts = delete_path_facts(ctx, remote_drive_query(ctx));
  std::uint64_t dropped = 0;
  std::erase_if(result.items, [&](const ScanItem& item) {
    if (item.kind != ItemKind::file || !check_delete_path(item.path, facts)) return false;
    dropped += item.size;
    return true;
  });
  result.total_size = dropped > result.total_size ? 0 : result.total_size - dropped;
}

}  // namespace corvantix::cleanup
