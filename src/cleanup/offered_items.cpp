#include "cleanup/offered_items.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "cleanup/path_safety.h"
#include "modules/scan_workers.h"

namespace corvantix::cleanup {

namespace {

// The folder part of a file's path, whose resolution serves every file in it; none for
// a name right below a drive or share root, which is resolved whole.
std::optional<std::string_view> folder_of(std::string_view path) {
  // Looked for from the end by hand: find_last_of searches its set once per character.
  std::size_t cut = path.size();
  while (cut > 0 && path[cut - 1] != '\\' && path[cut - 1] != '/') --cut;
  if (cut == 0) return std::nullopt;
  --cut;
  if (cut < 3 || cut + 1 >= path.size()) return std::nullopt;
  return path.substr(0, cut);
}

// The drive letters a result names, each marked once.
using DriveLetters = std::array<bool, 256>;

void note_drive_letter(std::string_view path, DriveLetters& letters) {
  std::string_view rest = path;
  if (rest.starts_with("\\\\?\\")) rest.remove_prefix(4);
  if (rest.size() >= 2 && rest[1] == ':') letters[static_cast<unsigned char>(rest[0])] = true;
}

// Folder texts looked up by a view of a file's path, without a copy per file.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};
using ResolvedFolders =
    std::unordered_map<std::string, std::optional<std::string>, TextHash, std::equal_to<>>;

}  // namespace

void leave_out_refused_files(const platform::Context& ctx, ScanResult& result, OwnAttributes own) {
  const bool any_file =
      std::any_of(result.items.begin(), result.items.end(),
                  [](const ScanItem& item) { return item.kind == ItemKind::file; });
  if (!any_file) return;
  // One reading of the environment for the whole result, as the removal reads it.
  DeletePathFacts facts = delete_path_facts(ctx, remote_drive_query(ctx));
  if (own == OwnAttributes::read_by_scan) facts.is_reparse_point = nullptr;
  // A scan lists thousands of files of a few folders. The check resolves a path only
  // when it is no link itself, so its place is where its folder leads plus its name:
  // each folder is resolved once instead of every file, all of them before the files
  // are checked, so the checks share the table without a lock.
  ResolvedFolders folders;
  DriveLetters letters{};
  // Most files share their folder, and so their drive, with the file before.
  std::string_view previous;
  for (const ScanItem& item : result.items) {
    if (item.kind != ItemKind::file) continue;
    const auto folder = folder_of(item.path);
    if (folder && *folder == previous) continue;
    note_drive_letter(item.path, letters);
    if (!folder) continue;
    previous = *folder;
    if (folders.find(*folder) == folders.end()) folders.try_emplace(std::string(*folder));
  }
  std::vector<std::pair<const std::string, std::optional<std::string>>*> to_resolve;
  to_resolve.reserve(folders.size());
  for (auto& entry : folders) to_resolve.push_back(&entry);
  const auto resolve = facts.final_path;
  parallel_for_each_index(to_resolve.size(), [&](std::size_t i) {
    to_resolve[i]->second = resolve(to_resolve[i]->first);
  });
  // Each drive's answer asked here once, so the checks side by side only read it.
  for (const auto& entry : folders) {
    if (entry.second) note_drive_letter(*entry.second, letters);
  }
  for (std::size_t letter = 0; letter < letters.size(); ++letter) {
    if (letters[letter]) facts.is_network_drive(static_cast<char>(letter));
  }
  // A file in a folder that leads where it says has its final path as given, which the
  // check reads already: it is checked without the resolution.
  std::vector<char> in_plain_folder(result.items.size(), 0);
  {
    std::string_view run_folder;
    bool run_plain = false;
    for (std::size_t i = 0; i < result.items.size(); ++i) {
      const ScanItem& item = result.items[i];
      if (item.kind != ItemKind::file) continue;
      const auto folder = folder_of(item.path);
      if (!folder) continue;
      if (*folder != run_folder) {
        run_folder = *folder;
        const auto found = folders.find(*folder);
        run_plain = found != folders.end() && found->second && *found->second == *folder;
      }
      in_plain_folder[i] = run_plain && item.path[folder->size()] == '\\';
    }
  }
  facts.final_path = [&resolve, &folders](const std::string& path) -> std::optional<std::string> {
    const auto folder = folder_of(path);
    if (!folder) return resolve(path);
    const auto found = folders.find(*folder);
    if (found == folders.end() || !found->second) return resolve(path);
    return *found->second + "\\" + path.substr(folder->size() + 1);
  };
  DeletePathFacts plain = facts;
  plain.final_path = nullptr;
  std::vector<char> refused(result.items.size(), 0);
  parallel_for_each_index(result.items.size(), [&](std::size_t i) {
    const ScanItem& item = result.items[i];
    refused[i] = item.kind == ItemKind::file &&
                 check_delete_path(item.path, in_plain_folder[i] ? plain : facts).has_value();
  });
  std::uint64_t dropped = 0;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < result.items.size(); ++i) {
    if (refused[i]) {
      dropped += result.items[i].size;
      continue;
    }
    if (kept != i) result.items[kept] = std::move(result.items[i]);
    ++kept;
  }
  result.items.resize(kept);
  result.total_size = dropped > result.total_size ? 0 : result.total_size - dropped;
}

}  // namespace corvantix::cleanup
