/*
 * Finds files of equal content below a set of root folders and reports them as groups, ranked by
 * the bytes their extra copies take up. Roots are resolved first and overlapping ones dropped; the
 * walk then collects candidates into size buckets, the content comparison splits those buckets
 * into sets of equal files, and each set is folded into a group. The walk over the roots must come
 * before the grouping, which reads the buckets it filled. Both write counts and limits reached
 * straight into the one result.
 */
#include "duplicates/finder.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/text.h"
#include "core/winpath.h"
#include "duplicates/network_path.h"
#include "duplicates/sized_reads.h"
#include "modules/cloud_sync.h"
#include "modules/tree_walk.h"
#include "platform/file_kind.h"
#include "platform/random.h"

namespace corvantix::duplicates {

namespace {

// A candidate is known by its index in candidates_, which the size buckets, digests and copy sets
// hold, so that list may only be appended to. File access goes through walk_path; sorting and the
// report use display_path.
struct Candidate {
  std::uint64_t size = 0;
  std::optional<std::int64_t> modified;
  std::optional<std::int64_t> created;
  std::string walk_path;
  std::string display_path;
  bool is_network = false;
};

// One walked entry as the scan sees it.
struct Looked {
  // In visit, unreadable adds to the error count, while other is passed over silently.
  enum class Kind { other, unreadable, candidate };
  Kind kind = Kind::other;
  std::string key;  // path_key of the display form
  Candidate candidate;
};

std::string root_key(std::string_view resolved) {
  std::string key = path_key(strip_verbatim_prefix(resolved));
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

// `key` is `base` or lies below it.
bool covers(std::string_view base, std::string_view key) {
  // The separator test keeps siblings apart: "c:\data" covers "c:\data\x" but not "c:\database",
  // where the byte after the base is "b".
  return key == base ||
         (key.size() > base.size() && key.starts_with(base) && key[base.size()] == '\\');
}

std::uint64_t saturating_product(std::uint64_t a, std::uint64_t b) {
  // Dividing the limit by a tests for overflow without causing it; the check for zero must come
  // first, as it guards the division.
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return a * b;
}

class Scan {
 public:
  Scan(const platform::Context& ctx, const ScanOptions& options, const FileChunkReader& reader,
       DuplicateScanResult& result)
      : ctx_(ctx), reader_(reader), result_(result) {
    min_size_ = options.min_size_bytes.value_or(kDefaultMinSizeBytes);
    // A requested cap below kSmallestMaxFiles is raised to it.
    max_files_ = std::max(options.max_files.value_or(kDefaultMaxFiles), kSmallestMaxFiles);
    // No list and an empty list both leave extensions_ empty, which look_at takes as no filter.
    if (options.extensions) extensions_ = prepared_extensions(*options.extensions);
    include_hidden_ = options.include_hidden.value_or(false);
  }

  // False once the file cap stopped the walk. Folders are listed and their entries
  // looked at on the scan workers; the cap, the count and the candidate list follow on
  // this thread in the order of the one-thread walk.
  bool walk(const std::string& root) {
    WalkOptions options;
    options.relative = false;
    return walk_tree_parallel<Looked>(
        *ctx_.fs, root, options, [this](WalkEntry<Looked>& entry) { look_at(entry); },
        [this](WalkEntry<Looked>& entry) { return visit(entry); });
  }

  void group() {
    ContentStageHooks hooks;
    // A file counts as hashed once it is sampled, readable or not. A later full digest does not
    // raise that count, but its failure adds an error.
    hooks.sampled = [this](std::size_t, bool readable) {
      ++result_.files_hashed;
      if (!readable) ++result_.errors;
    };
    hooks.digest_failed = [this](std::size_t) { ++result_.errors; };
    // Kept by candidate index so that form can put the digest on the finished group.
    hooks.digested = [this](std::size_t c, const platform::Sha256Digest& digest) {
      digests_[c] = digest;
    };
    compare_contents(
        by_size_, [this](std::size_t c) -> const std::string& { return candidates_[c].walk_path; },
        reader_, *ctx_.hashing, hooks,
        [this](std::vector<std::size_t> copies) { return form(copies); });
  }

 private:
  // What one entry is to the scan, made of the entry alone (on any worker).
  void look_at(WalkEntry<Looked>& entry) const {
    const std::string& path = entry.path;
    const platform::FileInfo& info = entry.info;
    Looked& out = entry.out;
    // An entry the listing could not take the metadata of is an error, whatever its kind.
    if (info.metadata_unread) {
      out.kind = Looked::Kind::unreadable;
      return;
    }
    if (!platform::is_regular_file(info) ||
        (info.attributes & (platform::kAttributeDirectory | platform::kAttributeReparsePoint))) {
      return;
    }
    // Either the flags or the raw attribute bits are enough to treat a file as hidden or system.
    if (!include_hidden_ &&
        (info.hidden || info.system ||
         (info.attributes & (platform::kAttributeHidden | platform::kAttributeSystem)))) {
      return;
    }
    // A file of exactly the minimum size stays in.
    if (info.size < min_size_) return;
    if (!extensions_.empty() && !extension_matches(winpath::file_name(path), extensions_)) {
      return;
    }
    std::string display = strip_verbatim_prefix(path);
    std::string key = path_key(display);
    // Files whose key places them with a cloud provider are left out without counting as errors.
    if (detect_cloud_provider(key)) return;
    out.kind = Looked::Kind::candidate;
    out.key = std::move(key);
    // The values follow the field order of Candidate. The key has to be computed before this
    // point, because the display path is moved away here.
    out.candidate = {info.size, unix_seconds(info.modified), unix_seconds(info.created),
                     path,      std::move(display),          is_network_path(ctx_, path)};
  }

  bool visit(WalkEntry<Looked>& entry) {
    // The cap counts accepted candidates and is tested before the entry is judged: once max_files_
    // are in, the next entry of any kind sets capped and ends the walk, even one that would have
    // been skipped.
    if (result_.files_visited >= max_files_) {
      result_.capped = true;
      return false;
    }
    Looked& looked = entry.out;
    if (looked.kind == Looked::Kind::unreadable) ++result_.errors;
    if (looked.kind != Looked::Kind::candidate) return true;
    // A path met again is neither counted nor added; otherwise it would sit twice in its size
    // bucket and be compared with itself.
    if (!seen_.insert(std::move(looked.key)).second) return true;
    // The current list size is the index the candidate is about to get, so this must run before
    // the push_back.
    by_size_.add(looked.candidate.size, candidates_.size());
    candidates_.push_back(std::move(looked.candidate));
    ++result_.files_visited;
    return true;
  }

  DuplicateFile file_of(const Candidate& c) const {
    return {c.display_path, c.size, c.modified, c.created, c.is_network, {}};
  }

  // One set of equal content: hard links folded, then ordered newest first. False once
  // the group cap is reached.
  bool form(const std::vector<std::size_t>& copies) {
    std::vector<std::pair<platform::FileIdentity, std::vector<std::size_t>>> links;
    std::vector<std::size_t> alone;
    for (std::size_t c : copies) {
      auto identity = ctx_.fs->identity(candidates_[c].walk_path);
      if (!identity) {
        // Without an identity the file cannot be matched to its hard links, so it stands as a copy
        // of its own.
        alone.push_back(c);
        continue;
      }
      auto same = std::find_if(links.begin(), links.end(),
                               [&](const auto& entry) { return entry.first == *identity; });
      if (same == links.end()) {
        links.push_back({*identity, {c}});
      } else {
        same->second.push_back(c);
      }
    }
    DuplicateGroup group;
    for (auto& [identity, members] : links) {
      // The smallest display path becomes the file's own path and the rest its links: b.txt and
      // a.txt on one identity give a.txt with the link b.txt.
      std::sort(members.begin(), members.end(), [this](std::size_t a, std::size_t b) {
        return candidates_[a].display_path < candidates_[b].display_path;
      });
      DuplicateFile file = file_of(candidates_[members.front()]);
      for (std::size_t i = 1; i < members.size(); ++i) {
        file.hard_link_paths.push_back(candidates_[members[i]].display_path);
      }
      group.files.push_back(std::move(file));
    }
    for (std::size_t c : alone) group.files.push_back(file_of(candidates_[c]));
    // Paths that are all hard links of one file fold into a single entry, which is no duplicate.
    // Three paths of which two are linked leave two entries and do form a group.
    if (group.files.size() < 2) return true;

    std::sort(group.files.begin(), group.files.end(),
              [](const DuplicateFile& a, const DuplicateFile& b) {
                // A missing time counts as 0 and so sorts behind later dates. The path as last key
                // makes the order independent of how the copies were found.
                const std::int64_t am = a.modified.value_or(0), bm = b.modified.value_or(0);
                if (am != bm) return am > bm;
                const std::int64_t ac = a.created.value_or(0), bc = b.created.value_or(0);
                if (ac != bc) return ac > bc;
                return a.path < b.path;
              });
    group.size_each = candidates_[copies.front()].size;
    // One copy is taken as staying: three files of 10 bytes give 20. Hard links are already folded
    // and add nothing, and the size check above keeps the subtraction from wrapping.
    group.redundant_bytes = saturating_product(group.size_each, group.files.size() - 1);
    group.any_network = std::any_of(group.files.begin(), group.files.end(),
                                    [](const DuplicateFile& f) { return f.is_network; });
    group.group_id = platform::uuid_v4(*ctx_.random);
    // The copies have equal content, so the first one's digest serves for the group; if none was
    // recorded, the field keeps its initial value.
    if (auto digest = digests_.find(copies.front()); digest != digests_.end()) {
      group.digest = digest->second;
    }
    result_.groups.push_back(std::move(group));
    // Tested after the push, so the group that reaches the cap is still reported.
    if (result_.groups.size() >= kMostGroups) {
      result_.group_cap_reached = true;
      return false;
    }
    return true;
  }

  // These three are only referenced and must outlive the scan.
  const platform::Context& ctx_;
  const FileChunkReader& reader_;
  DuplicateScanResult& result_;
  std::uint64_t min_size_ = 0;
  std::uint64_t max_files_ = 0;
  std::vector<std::string> extensions_;
  bool include_hidden_ = false;
  std::vector<Candidate> candidates_;
  SizeBuckets by_size_;
  // Shared by the walks of all roots, so a path is accepted once per scan.
  std::unordered_set<std::string> seen_;
  std::unordered_map<std::size_t, platform::Sha256Digest> digests_;  // by candidate
};

std::uint64_t milliseconds_since(std::chrono::steady_clock::time_point start) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
}

}  // namespace

std::optional<std::int64_t> unix_seconds(platform::FileTime time) {
  const auto since = time.time_since_epoch();
  // Times before the epoch have no value here; others are rounded down, so 1.9 seconds gives 1.
  // Deletion compares seconds from this same function with those the scan stored, so a change in
  // rounding affects both sides.
  if (since < platform::FileTime::duration::zero()) return std::nullopt;
  return std::chrono::floor<std::chrono::seconds>(since).count();
}

std::vector<std::string> prepared_extensions(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (const std::string& entry : entries) {
    // Leading dots are dropped, so ".JPG" and "jpg" both become "jpg". An entry of dots alone
    // becomes an empty string but stays in the list, which keeps the filter switched on.
    std::string_view text = entry;
    while (text.starts_with('.')) text.remove_prefix(1);
    out.push_back(ascii_lower(text));
  }
  return out;
}

bool extension_matches(std::string_view file_name, const std::vector<std::string>& prepared) {
  const std::size_t dot = file_name.rfind('.');
  // Only the part after the last dot counts, so "archive.tar.gz" has the extension "gz". A name
  // whose only dot comes first, such as ".gitignore", has none and never matches.
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = file_name.substr(dot + 1);
  if (!is_valid_utf8(extension)) return false;
  const std::string lower = ascii_lower(extension);
  return std::find(prepared.begin(), prepared.end(), lower) != prepared.end();
}

RootSelection select_roots(const platform::Context& ctx, const std::vector<std::string>& roots) {
  RootSelection selection;
  for (const std::string& given : roots) {
    std::string root = trim_unicode(given);
    if (root.empty()) continue;
    auto info = ctx.fs->stat(root);
    if (!info) {
      selection.skipped.push_back({root, "path not found"});
      continue;
    }
    if (!info->is_dir || info->is_symlink) {
      selection.skipped.push_back({root, "not a directory"});
      continue;
    }
    auto final_path = ctx.fs->canonical(root);
    // When the path cannot be resolved, the root is used as given, and overlap is then judged on
    // that text.
    std::string resolved = final_path ? std::move(*final_path) : root;
    std::string key = root_key(resolved);
    // The same root listed twice also ends here, since a key covers itself.
    const bool covered = std::any_of(
        selection.accepted.begin(), selection.accepted.end(),
        [&](const RootSelection::Accepted& accepted) { return covers(accepted.key, key); });
    if (covered) {
      selection.skipped.push_back({root, "covered by another root"});
      continue;
    }
    // A wider root replaces narrower ones accepted earlier, and these are not listed as skipped:
    // C:\a\b followed by C:\a leaves just C:\a. In the opposite order, C:\a\b is skipped as
    // covered.
    std::erase_if(selection.accepted, [&](const RootSelection::Accepted& accepted) {
      return covers(key, accepted.key);
    });
    selection.accepted.push_back({std::move(resolved), std::move(key)});
  }
  return selection;
}

DuplicateScanResult find_duplicates(const platform::Context& ctx, const ScanOptions& options,
                                    const FileChunkReader& reader) {
  const auto start = std::chrono::steady_clock::now();
  DuplicateScanResult result;
  RootSelection selection = select_roots(ctx, options.roots);
  result.roots_skipped = std::move(selection.skipped);
  if (selection.accepted.empty()) {
    result.elapsed_ms = milliseconds_since(start);
    return result;
  }
  // Filled before the walk, so it also names roots that are not reached when the file cap stops
  // the scan.
  for (const auto& root : selection.accepted) {
    result.roots_scanned.push_back(strip_verbatim_prefix(root.resolved));
  }

  Scan scan(ctx, options, reader, result);
  for (const auto& root : selection.accepted) {
    if (!scan.walk(root.resolved)) break;
  }
  // Runs even after the cap ended the walk, so a capped scan still reports the duplicates among
  // the files it collected.
  scan.group();

  // Groups with equal redundant bytes keep the order in which they were formed. The group cap has
  // been applied by now, so this ranks only the groups that were kept.
  std::stable_sort(result.groups.begin(), result.groups.end(),
                   [](const DuplicateGroup& a, const DuplicateGroup& b) {
                     return a.redundant_bytes > b.redundant_bytes;
                   });
  std::stable_sort(result.roots_skipped.begin(), result.roots_skipped.end(),
                   [](const SkippedRoot& a, const SkippedRoot& b) { return a.root < b.root; });
  result.elapsed_ms = milliseconds_since(start);
  return result;
}

DuplicateScanResult find_duplicates(const platform::Context& ctx, const ScanOptions& options) {
  // The reader is owned here for the whole call, as the scan holds no more than a reference to it.
  const auto reader = sized_chunk_reader(*ctx.fs);
  return find_duplicates(ctx, options, *reader);
}

}  // namespace corvantix::duplicates
