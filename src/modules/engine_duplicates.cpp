#include "modules/engine_duplicates.h"

#include <algorithm>
#include <chrono>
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
#include "platform/hashing.h"
#include "platform/random.h"
#include "settings/global_ignore_paths.h"
#include "wire/json.h"

namespace corvantix {

namespace {

constexpr std::uint64_t kDefaultMinSize = 1'048'576;
constexpr std::uint32_t kDefaultMaxFiles = 100'000;
constexpr std::uint64_t kHeadOnlyUpTo = 131'072;
constexpr std::string_view kGroupIcon = "\U0001F46F";

class PortChunks final : public FileChunkReader {
 public:
  explicit PortChunks(const platform::FileSystem& fs) : fs_(fs) {}

  std::optional<std::string> read_chunk_at(const std::string& path,
                                           std::uint64_t offset) const override {
    auto file = fs_.open_read(path);
    if (!file) return std::nullopt;
    auto chunk = (*file)->read_at(offset, kDuplicateChunkBytes);
    if (!chunk) return std::nullopt;
    return std::move(*chunk);
  }

  bool read_chunks(const std::string& path,
                   const std::function<void(std::string_view)>& piece) const override {
    auto file = fs_.open_read(path);
    if (!file) return false;
    // Until a read gives nothing, so a file that grows meanwhile is read to its end.
    for (std::uint64_t at = 0;;) {
      auto chunk = (*file)->read_at(at, kDuplicateChunkBytes);
      if (!chunk) return false;
      if (chunk->empty()) return true;
      piece(*chunk);
      at += chunk->size();
    }
  }

 private:
  const platform::FileSystem& fs_;
};

struct Candidate {
  std::string path;
  std::uint64_t size = 0;
  platform::FileTime modified{};
};

// Keys in the order they first appear, so that groups come out in walk order.
template <class Key, class Hash = std::hash<Key>>
class OrderedGroups {
 public:
  void add(const Key& key, std::size_t member) {
    auto [it, fresh] = index_.try_emplace(key, groups_.size());
    if (fresh) groups_.emplace_back();
    groups_[it->second].push_back(member);
  }
  const std::vector<std::vector<std::size_t>>& groups() const { return groups_; }

 private:
  std::unordered_map<Key, std::size_t, Hash> index_;
  std::vector<std::vector<std::size_t>> groups_;
};

struct DigestHash {
  std::size_t operator()(const platform::Sha256Digest& d) const {
    std::size_t h = 0;
    for (std::size_t i = 0; i < sizeof h; ++i) h = (h << 8) | d[i];
    return h;
  }
};

class DuplicateScan {
 public:
  DuplicateScan(const platform::Context& ctx, const DuplicatesRule& rule,
                const FileChunkReader& reader)
      : ctx_(ctx),
        reader_(reader),
        include_(GlobSet::compile(rule.include)),
        exclude_(GlobSet::compile(rule.exclude)),
        min_size_(rule.min_size_bytes.value_or(kDefaultMinSize)),
        max_files_(rule.max_files.value_or(kDefaultMaxFiles)) {}

  // Returns false once collection has ended (cancel or candidate limit).
  bool collect_root(const std::string& written) {
    const std::string root = expand_path(ctx_, written);
    auto info = ctx_.fs->stat(root);
    if (!info) return true;
    if (!yield(root, "", *info)) return false;
    if (info->is_dir) return walk(root);
    return true;
  }

  std::vector<ScanItem> compare(std::uint64_t& total) {
    std::vector<ScanItem> items;
    std::uint64_t group_number = 0;
    for (const auto& same_size : by_size_.groups()) {
      if (same_size.size() < 2) continue;
      OrderedGroups<std::uint64_t> by_fingerprint;
      for (std::size_t c : same_size) {
        const Candidate& cand = candidates_[c];
        if (auto fp = sample_fingerprint(reader_, cand.path, cand.size)) by_fingerprint.add(*fp, c);
      }
      for (const auto& same_samples : by_fingerprint.groups()) {
        if (same_samples.size() < 2) continue;
        OrderedGroups<platform::Sha256Digest, DigestHash> by_digest;
        for (std::size_t c : same_samples) {
          if (auto digest = content_digest(candidates_[c].path)) by_digest.add(*digest, c);
        }
        for (std::vector<std::size_t> copies : by_digest.groups()) {
          if (copies.size() < 2) continue;
          report(copies, ++group_number, items, total);
        }
      }
    }
    return items;
  }

 private:
  bool walk(const std::string& root) {
    return walk_tree(
        *ctx_.fs, root,
        [this](const std::string& path, const std::string& relative,
               const platform::FileInfo& info) { return yield(path, relative, info); });
  }

  // One entry of the walk; false ends collection.
  bool yield(const std::string& path, const std::string& relative, const platform::FileInfo& info) {
    if (is_scan_cancelled()) return false;
    if (recorded_ >= max_files_) return false;
    if (info.is_dir || info.is_symlink) return true;
    if (settings::is_globally_ignored(path)) return true;
    if (include_.filters() && !include_.matches_any(relative)) return true;
    if (exclude_.filters() && exclude_.matches_any(relative)) return true;
    if (info.size < min_size_) return true;
    if (detect_cloud_provider(path_comparison_form(path))) return true;
    auto identity = ctx_.fs->identity(path);
    if (!identity) return true;
    if (!seen_.emplace(identity->volume, identity->index).second) return true;
    by_size_.add(info.size, candidates_.size());
    candidates_.push_back({path, info.size, info.modified});
    ++recorded_;
    return true;
  }

  std::optional<platform::Sha256Digest> content_digest(const std::string& path) const {
    auto sha = ctx_.hashing->sha256();
    if (!reader_.read_chunks(path, [&](std::string_view piece) { sha->update(piece); })) {
      return std::nullopt;
    }
    return sha->finish();
  }

  void report(std::vector<std::size_t>& copies, std::uint64_t number, std::vector<ScanItem>& items,
              std::uint64_t& total) const {
    std::stable_sort(copies.begin(), copies.end(), [&](std::size_t a, std::size_t b) {
      return candidates_[a].modified < candidates_[b].modified;
    });
    const std::string keeper = utf8_lossy(candidates_[copies.back()].path);
    const std::string group = "Duplicate group #" + std::to_string(number);
    for (std::size_t i = 0; i + 1 < copies.size(); ++i) {
      const Candidate& copy = candidates_[copies[i]];
      ScanItem item;
      item.id = platform::uuid_v4(*ctx_.random);
      item.path = utf8_lossy(copy.path);
      item.size = copy.size;
      item.last_modified = std::chrono::time_point_cast<std::chrono::nanoseconds>(copy.modified);
      item.group = group;
      item.group_icon = std::string(kGroupIcon);
      item.kind = ItemKind::file;
      wire::Json meta = wire::Json::object();
      meta["keeper"] = keeper;
      item.meta = std::move(meta);
      total += copy.size;
      items.push_back(std::move(item));
    }
  }

  const platform::Context& ctx_;
  const FileChunkReader& reader_;
  GlobSet include_;
  GlobSet exclude_;
  std::uint64_t min_size_;
  std::uint32_t max_files_;
  std::uint32_t recorded_ = 0;
  std::vector<Candidate> candidates_;
  OrderedGroups<std::uint64_t> by_size_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen_;
};

}  // namespace

std::unique_ptr<FileChunkReader> port_chunk_reader(const platform::FileSystem& fs) {
  return std::make_unique<PortChunks>(fs);
}

std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes) {
  for (unsigned char b : bytes) {
    hash ^= b;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::optional<std::uint64_t> sample_fingerprint(const FileChunkReader& reader,
                                                const std::string& path, std::uint64_t size) {
  auto head = reader.read_chunk_at(path, 0);
  if (!head) return std::nullopt;
  std::uint64_t hash = fnv1a(kFnvOffsetBasis, *head);
  if (size > kHeadOnlyUpTo) {
    if (auto middle = reader.read_chunk_at(path, size / 2 - kDuplicateChunkBytes / 2)) {
      hash = fnv1a(hash, *middle);
    }
    if (auto tail = reader.read_chunk_at(path, size - kDuplicateChunkBytes)) {
      hash = fnv1a(hash, *tail);
    }
  }
  return hash;
}

ScanResult run_duplicates_engine(const platform::Context& ctx, const Manifest& manifest,
                                 const FileChunkReader& reader) {
  const auto start = std::chrono::steady_clock::now();
  ScanResult result;
  result.module_id = manifest.id;
  result.module_name = manifest.name;
  if (manifest.duplicates) {
    DuplicateScan scan(ctx, *manifest.duplicates, reader);
    for (const std::string& root : manifest.duplicates->paths) {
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
