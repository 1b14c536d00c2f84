/*
 * Collects candidate files from the rule's roots, then compares them and turns every copy but the
 * newest of each set into an item. One scan object serves the whole run: the roots are collected
 * first, filling a list of candidates and an index of them by size, and the comparison then works
 * on both. During a walk the rules are judged on worker threads, while the shared lists change
 * only in the step that takes entries in walk order.
 */
#include "modules/engine_duplicates.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/text.h"
#include "core/winpath.h"
#include "modules/cloud_sync.h"
#include "modules/expand_path.h"
#include "modules/glob.h"
#include "modules/scan_hooks.h"
#include "modules/tree_walk.h"
#include "platform/file_kind.h"
#include "platform/hashing.h"
#include "platform/random.h"
#include "settings/global_ignore_paths.h"
#include "wire/json.h"

namespace corvantix {

namespace {

constexpr std::uint64_t kDefaultMinSize = 1'048'576;
// Limits the candidates recorded over all roots together, not the entries walked.
constexpr std::uint32_t kDuplicatesMaxFiles = 100'000;
constexpr std::string_view kDuplicatesIcon = "\U0001F46F";

struct Candidate {
  std::string path;
  std::uint64_t size = 0;
  platform::FileTime modified{};
};

class DuplicateScan {
 public:
  // Keeps references to the context and the reader, so both must outlive the scan.
  DuplicateScan(const platform::Context& ctx, const DuplicatesRule& rule,
                const FileChunkReader& reader)
      : ctx_(ctx),
        reader_(reader),
        include_(GlobSet::compile(rule.include)),
        exclude_(GlobSet::compile(rule.exclude)),
        min_size_(rule.min_size_bytes.value_or(kDefaultMinSize)),
        max_files_(rule.max_files.value_or(kDuplicatesMaxFiles)) {}

  // Returns false once collection has ended (cancel or candidate limit).
  bool collect_root(const std::string& written) {
    const std::string root = expand_path(ctx_, written);
    auto info = ctx_.fs->stat(root);
    // A root that cannot be read is skipped and the next one still gets its turn.
    if (!info) return true;
    // A root may itself be a file, judged here with an empty relative path. A folder is never
    // recorded by this call, but a cancel or a full list already stops it before its walk.
    if (!yield(root, "", *info)) return false;
    if (info->is_dir) return walk(root);
    return true;
  }

  std::vector<ScanItem> compare(std::uint64_t& total) {
    std::vector<ScanItem> items;
    std::uint64_t group_number = 0;
    compare_contents(
        by_size_, [this](std::size_t c) -> const std::string& { return candidates_[c].path; },
        reader_, *ctx_.hashing, {},
        [&](std::vector<std::size_t> copies) {
          report(copies, ++group_number, items, total);
          return true;
        });
    return items;
  }

 private:
  // The files are judged on the workers and taken in here in walk order.
  bool walk(const std::string& root) {
    using Entry = WalkEntry<std::optional<platform::FileIdentity>>;
    return walk_tree_parallel<std::optional<platform::FileIdentity>>(
        *ctx_.fs, root, {},
        [this](Entry& entry) { entry.out = judge(entry.path, entry.relative, entry.info); },
        [this](Entry& entry) { return take(entry.path, entry.info, entry.out); });
  }

  // One entry of the walk; false ends collection.
  bool yield(const std::string& path, const std::string& relative, const platform::FileInfo& info) {
    return take(path, info, judge(path, relative, info));
  }

  // The identity of a file that passes the rules; safe to call from several threads.
  std::optional<platform::FileIdentity> judge(const std::string& path, const std::string& relative,
                                              const platform::FileInfo& info) const {
    // The tests on kind, path and size come first so that the identity, a further file system
    // request, is fetched only for files that passed them. A file of exactly the minimum size
    // passes.
    if (!platform::is_regular_file(info)) return std::nullopt;
    if (settings::is_globally_ignored(path)) return std::nullopt;
    if (include_.filters() && !include_.matches_any(relative)) return std::nullopt;
    if (exclude_.filters() && exclude_.matches_any(relative)) return std::nullopt;
    if (info.size < min_size_) return std::nullopt;
    if (detect_cloud_provider_of_path(path)) return std::nullopt;
    auto identity = ctx_.fs->identity(path);
    if (!identity) return std::nullopt;
    return *identity;
  }

  // Records a judged file once per identity; false ends collection.
  bool take(const std::string& path, const platform::FileInfo& info,
            const std::optional<platform::FileIdentity>& identity) {
    // Both stops are checked before the identity, so entries that failed the rules can end the
    // walk too.
    if (is_scan_cancelled()) return false;
    if (recorded_ >= max_files_) return false;
    if (!identity) return true;
    // A file met again is no reason to stop: the path that reached it first stays, and the repeat
    // does not count towards the limit.
    if (!seen_.emplace(identity->volume, identity->index).second) return true;
    // The index must be taken before the push: the current size is the position the new candidate
    // will get.
    by_size_.add(info.size, candidates_.size());
    candidates_.push_back({path, info.size, info.modified});
    ++recorded_;
    return true;
  }

  void report(std::vector<std::size_t>& copies, std::uint64_t number, std::vector<ScanItem>& items,
              std::uint64_t& total) {
    // Oldest first, so the last one is kept: times 30, 10, 20 become 10, 20, 30 and the file of 30
    // is the keeper. With equal times the stable sort keeps the incoming order, and the later one
    // wins. The set must not be empty.
    std::stable_sort(copies.begin(), copies.end(), [&](std::size_t a, std::size_t b) {
      return candidates_[a].modified < candidates_[b].modified;
    });
    const std::string keeper = utf8_lossy(candidates_[copies.back()].path);
    const std::string group = "Duplicate group #" + std::to_string(number);
    for (std::size_t i = 0; i + 1 < copies.size(); ++i) {
      const Candidate& copy = candidates_[copies[i]];
      ScanItem item;
      item.id = ids_.next();
      item.path = utf8_lossy(copy.path);
      item.size = copy.size;
      item.last_modified = to_wire_time(copy.modified);
      item.group = group;
      item.group_icon = std::string(kDuplicatesIcon);
      item.kind = ItemKind::file;
      wire::Json meta = wire::Json::object();
      meta["keeper"] = keeper;
      item.meta = std::move(meta);
      // Only reported copies count, so three files of 5 MiB add 10 MiB, the space freed while the
      // keeper stays.
      total += copy.size;
      items.push_back(std::move(item));
    }
  }

  const platform::Context& ctx_;
  // Initialized from ctx_, so it must stay declared after it.
  platform::UuidBatch ids_{*ctx_.random};
  const FileChunkReader& reader_;
  GlobSet include_;
  GlobSet exclude_;
  std::uint64_t min_size_;
  std::uint32_t max_files_;
  std::uint32_t recorded_ = 0;
  std::vector<Candidate> candidates_;
  OrderedGroups<std::uint64_t> by_size_;
  // Volume and index together, since a file index is unique only within its volume.
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen_;
};

}  // namespace

ScanResult run_duplicates_engine(const platform::Context& ctx, const Manifest& manifest,
                                 const FileChunkReader& reader) {
  const auto start = std::chrono::steady_clock::now();
  ScanResult result;
  result.module_id = manifest.id;
  result.module_name = manifest.name;
  // Without a duplicates rule the result keeps its id, name and time but has no items.
  if (manifest.duplicates) {
    DuplicateScan scan(ctx, *manifest.duplicates, reader);
    for (const std::string& root : manifest.duplicates->paths) {
      // Skips the remaining roots only; the comparison below still runs.
      if (!scan.collect_root(root)) break;
    }
    result.items = scan.compare(result.total_size);
  }
  result.elapsed_ms =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
  return result;
}

ScanResult run_duplicates_engine(const platform::Context& ctx, const Manifest& manifest) {
  const auto reader = port_chunk_reader(*ctx.fs);
  return run_duplicates_engine(ctx, manifest, *reader);
}

}  // namespace corvantix
