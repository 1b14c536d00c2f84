#include "cleanup/offered_items.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>

#include "cleanup/path_safety.h"

namespace corvantix::cleanup {

void leave_out_refused_files(const platform::Context& ctx, ScanResult& result) {
  const bool any_file =
      std::any_of(result.items.begin(), result.items.end(),
                  [](const ScanItem& item) { return item.kind == ItemKind::file; });
  if (!any_file) return;
  // One reading of the environment for the whole result, as the removal reads it.
  DeletePathFacts facts = delete_path_facts(ctx, remote_drive_query(ctx));
  // A scan lists thousands of files of a few folders. The check resolves a path only
  // when it is no link itself, so its place is where its folder leads plus its name:
  // each folder is resolved once instead of every file.
  std::unordered_map<std::string, std::optional<std::string>> folders;
  facts.final_path = [resolve = std::move(facts.final_path),
                      &folders](const std::string& path) -> std::optional<std::string> {
    const std::size_t cut = path.find_last_of("\\/");
    // A name right below a drive or share root is resolved whole.
    if (cut == std::string::npos || cut < 3 || cut + 1 >= path.size()) return resolve(path);
    auto [folder, fresh] = folders.try_emplace(path.substr(0, cut));
    if (fresh) folder->second = resolve(folder->first);
    if (!folder->second) return resolve(path);
    return *folder->second + "\\" + path.substr(cut + 1);
  };
  std::uint64_t dropped = 0;
  std::erase_if(result.items, [&](const ScanItem& item) {
    if (item.kind != ItemKind::file || !check_delete_path(item.path, facts)) return false;
    dropped += item.size;
    return true;
  });
  result.total_size = dropped > result.total_size ? 0 : result.total_size - dropped;
}

}  // namespace corvantix::cleanup
