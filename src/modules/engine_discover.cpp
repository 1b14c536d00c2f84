/*
 * Finds folders that look like application caches, logs or crash dumps by their names, and reports
 * the files in those that are large enough. Control runs one way: effective_settings merges the
 * rule with the defaults, find_candidates collects folders, measure lists and sums their files,
 * and report turns the kept ones into items under an application label drawn from the path. The
 * walks and listings use workers that only read the settings, while cancel checks and progress
 * during measuring stay on the calling thread. A cancelled scan still reports what measure had
 * kept.
 */
#include "modules/engine_discover.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/text.h"
#include "core/unicode_case.h"
#include "core/winpath.h"
#include "modules/cloud_sync.h"
#include "modules/expand_path.h"
#include "modules/scan_hooks.h"
#include "modules/tree_walk.h"
#include "platform/file_kind.h"
#include "platform/file_system.h"
#include "platform/random.h"
#include "settings/global_ignore_paths.h"
#include "wire/json.h"

namespace corvantix {

namespace {

constexpr std::string_view kDefaultRoots[] = {"%LOCALAPPDATA%", "%APPDATA%"};
constexpr std::uint32_t kDiscoverMaxDepth = 5;
// 1 MiB, compared with the sum of a folder's listed files and not with single files.
constexpr std::uint64_t kDefaultMinFolderBytes = 1'048'576;

// Compared with the whole folder name after ASCII lowering, so entries must be lower case; "my
// cache" matches none of them.
constexpr std::string_view kCacheDirNames[] = {
    "cache",        "caches", "code cache", "cacheddata", "gpucache",   "shadercache",
    "blob_storage", "logs",   "crashes",    "crashpad",   "crashdumps", "service worker",
};

// Places where user data lives: a folder whose comparison form contains one of these
// is never a candidate, whatever its name.
constexpr std::string_view kDenySegments[] = {
    "\\microsoft\\windows\\",
    "\\packages\\microsoft.windows.",
    "\\spotify\\data\\",
    "\\discord\\local storage",
    "\\slack\\local storage",
    "\\teams\\local storage",
    "\\whatsapp\\user files",
    "\\telegram desktop\\tdata\\user_data",
    "\\skype\\my skype received files",
    "\\signal\\sql",
    "\\1password\\data",
    "\\bitwarden\\data.json",
};

// Passed over when the application is sought among a folder's ancestors.
constexpr std::string_view kGenericFolderNames[] = {
    "ac",           "logs",          "cache",          "local",           "caches",
    "default",      "crashes",       "appdata",        "roaming",         "gpucache",
    "crashpad",     "settings",      "user data",      "tempstate",       "code cache",
    "cacheddata",   "crashdumps",    "localcache",     "shadercache",     "blob_storage",
    "cachestorage", "local storage", "service worker", "session storage",
};

// Lower case because it is compared with a lowered name, while kCacheStorage below becomes part of
// a real path and keeps its spelling.
constexpr std::string_view kServiceWorker = "service worker";
constexpr std::string_view kCacheStorage = "CacheStorage";
constexpr std::string_view kDefaultIcon = "\U0001F4E6";

// What one scan works with after rule and defaults are merged. The overrides are borrowed, not
// copied, so the manifest they come from must outlive the scan.
struct Settings {
  std::vector<std::string> roots;
  std::uint32_t max_depth = kDiscoverMaxDepth;
  std::uint64_t min_folder_bytes = kDefaultMinFolderBytes;
  std::unordered_set<std::string> cache_names;
  std::vector<std::string> deny;
  const std::map<std::string, DiscoverOverride>* overrides = nullptr;
};

// The rule's roots and cache names replace the defaults when given, but its deny segments are
// added to the built-in ones. A rule with the single cache name "Temp" therefore matches "temp"
// and no longer "cache", while the built-in deny list still holds.
Settings effective_settings(const std::optional<DiscoverRule>& rule) {
  // Static because the settings keep a pointer to its overrides after this call ends; it also
  // makes that pointer non-null when there is no rule.
  static const DiscoverRule kEmpty;
  const DiscoverRule& r = rule ? *rule : kEmpty;
  Settings s;
  if (r.roots.empty()) {
    s.roots.assign(std::begin(kDefaultRoots), std::end(kDefaultRoots));
  } else {
    s.roots = r.roots;
  }
  if (r.max_depth) s.max_depth = *r.max_depth;
  if (r.min_size_bytes) s.min_folder_bytes = *r.min_size_bytes;
  if (r.cache_names.empty()) {
    for (std::string_view name : kCacheDirNames) s.cache_names.emplace(name);
  } else {
    for (const std::string& name : r.cache_names) s.cache_names.insert(ascii_lower(name));
  }
  s.deny.assign(std::begin(kDenySegments), std::end(kDenySegments));
  for (const std::string& segment : r.deny_segments) s.deny.push_back(ascii_lower(segment));
  s.overrides = &r.overrides;
  return s;
}

// Looks for parts of the name, "log" before "crash": "crash logs" becomes "Logs", "crashpad"
// becomes "Crashes", and a name with neither, such as "gpucache", becomes "Cache".
std::string_view role_of_folder(std::string_view lower_name) {
  if (lower_name.find("log") != std::string_view::npos) return "Logs";
  if (lower_name.find("crash") != std::string_view::npos) return "Crashes";
  return "Cache";
}

// A path without a last name is lowered whole, so the caller has a non-empty text to compare
// unless the path itself is empty.
std::string lower_folder_name(const std::string& path) {
  std::string name = winpath::file_name(path);
  return ascii_lower(name.empty() ? path : name);
}

struct FileRecord {
  std::string path;
  std::uint64_t size = 0;
  platform::FileTime modified;
  platform::FileTime accessed;
};

// A measured folder that reached the minimum size. Its role views one of the literals in
// role_of_folder, so it needs no owner.
struct KeptFolder {
  std::string path;
  std::string_view role;
  std::vector<FileRecord> files;
};

// Visits the folders (links excluded) of a tree that `matches(path)` accepts, depth first
// in listing order, the root first at depth 0, each sub-folder's contents right after
// it; folders deeper than `max_depth` are not listed. `matches` runs on the walk's
// workers, so it must be safe to call from several threads at once.
template <class Matches, class Visit>
void walk_folders(const platform::FileSystem& fs, const std::string& root, std::uint32_t max_depth,
                  Matches&& matches, Visit&& visit) {
  WalkOptions options;
  options.max_depth = max_depth;
  options.relative = false;
  options.kinds_only = true;  // only the folders' kinds are read
  // The root is tested here, before the walk starts, which puts it ahead of everything below it.
  if (matches(root)) visit(root);
  walk_tree_parallel<bool>(
      fs, root, options,
      [&](WalkEntry<bool>& entry) {
        entry.out = entry.info.is_dir && !entry.info.is_symlink && matches(entry.path);
      },
      [&](WalkEntry<bool>& entry) {
        // Accepted or not, a folder never ends the walk, so folders below an accepted one are
        // tested too.
        if (entry.out) visit(entry.path);
        return true;
      });
}

class DiscoverScan {
 public:
  DiscoverScan(const platform::Context& ctx, Settings settings)
      : ctx_(ctx), settings_(std::move(settings)) {}

  std::vector<std::string> find_candidates() {
    std::vector<std::string> candidates;
    for (const std::string& written : settings_.roots) {
      const std::string root = expand_path(ctx_, written);
      auto info = ctx_.fs->stat(root);
      if (!info || !info->is_dir) continue;
      // The name and deny tests run on the walk's workers; `settings_` is only read.
      auto matches = [&](const std::string& folder) {
        // The name lookup comes first because it turns away most folders cheaply; the comparison
        // form is built just for those whose name fits.
        if (settings_.cache_names.count(lower_folder_name(folder)) == 0) return false;
        const std::string compared = path_comparison_form(folder);
        for (const std::string& segment : settings_.deny) {
          if (compared.find(segment) != std::string::npos) return false;
        }
        return true;
      };
      walk_folders(*ctx_.fs, root, settings_.max_depth, matches, [&](const std::string& folder) {
        // A service worker folder is not a candidate itself; its CacheStorage sub-folder stands in
        // for it, and without that sub-folder nothing is added.
        if (lower_folder_name(folder) == kServiceWorker) {
          std::string storage = winpath::join(folder, kCacheStorage);
          auto sub = ctx_.fs->stat(storage);
          if (sub && sub->is_dir) candidates.push_back(std::move(storage));
          return;
        }
        candidates.push_back(folder);
      });
    }
    return candidates;
  }

  // Candidates are often many small folders, and the walk of one small folder leaves
  // most cores idle: a batch of them is listed side by side on the scan workers, then
  // counted here in candidate order, where cancel and progress are seen as before.
  std::vector<KeptFolder> measure(const std::vector<std::string>& candidates) {
    constexpr std::size_t kBatch = 64;
    std::vector<KeptFolder> kept;
    // Works through the list 64 at a time: 150 candidates make batches of 64, 64 and 22. Cancel is
    // looked at before each batch, so a cancelled scan does not start listing another one.
    for (std::size_t start = 0; start < candidates.size(); start += kBatch) {
      if (is_scan_cancelled()) break;
      const std::size_t count = std::min(kBatch, candidates.size() - start);
      std::vector<std::vector<FileRecord>> listed(count);
      // One char per candidate, because workers write different elements at the same time;
      // std::vector<bool> packs its elements into shared bytes, which would make those writes a
      // data race.
      std::vector<char> ignored(count, 0);
      // Each worker writes only slot i of the two vectors, which were sized beforehand, so no lock
      // is needed.
      parallel_for_each_index(count, [&](std::size_t i) {
        const std::string& folder = candidates[start + i];
        ignored[i] = settings::is_globally_ignored(folder);
        if (!ignored[i]) list_files(folder, listed[i]);
      });
      for (std::size_t i = 0; i < count; ++i) {
        if (is_scan_cancelled()) return kept;
        if (ignored[i]) continue;
        const std::string& folder = candidates[start + i];
        KeptFolder measured{folder, role_of_folder(lower_folder_name(folder)), {}};
        std::uint64_t total = 0;
        bool cancelled = false;
        // A cancel in the middle of a folder leaves the files counted so far, and the size test
        // below is then made on that partial sum before the function returns.
        for (FileRecord& file : listed[i]) {
          if (is_scan_cancelled()) {
            cancelled = true;
            break;
          }
          emit_scan_progress(file.path, file.size);
          total += file.size;
          measured.files.push_back(std::move(file));
        }
        // The minimum itself is enough: with the default, a sum of 1,048,576 bytes is kept and
        // 1,048,575 is dropped. Progress has been sent for the files of a dropped folder as well.
        if (total >= settings_.min_folder_bytes) kept.push_back(std::move(measured));
        if (cancelled) return kept;
      }
    }
    return kept;
  }

  // Moves the file paths out of `kept`, so the list is spent afterwards. Sizes are added onto
  // `total`, which the caller has to start at zero.
  std::vector<ScanItem> report(std::vector<KeptFolder>& kept, std::uint64_t& total) {
    std::vector<ScanItem> items;
    for (KeptFolder& folder : kept) {
      const std::string key = derive_app_key(folder.path);
      std::string label = capitalize_first(key);
      std::string icon(kDefaultIcon);
      // Looked up by the derived key, which is lower case for ASCII letters, so an override's key
      // must be written that way. Label and icon are replaced separately: an override with just an
      // icon keeps the label made from the key.
      if (auto it = settings_.overrides->find(key); it != settings_.overrides->end()) {
        if (it->second.label) label = *it->second.label;
        if (it->second.icon) icon = *it->second.icon;
      }
      // The cache role goes without a suffix: for the key "foo", cache files are grouped under
      // "Foo" and log files under "Foo (Logs)".
      const std::string group =
          folder.role == "Cache" ? label : label + " (" + std::string(folder.role) + ")";
      for (FileRecord& file : folder.files) {
        ScanItem item;
        item.id = ids_.next();
        item.path = std::move(file.path);
        item.size = file.size;
        item.last_accessed = to_wire_time(file.accessed);
        item.last_modified = to_wire_time(file.modified);
        item.group = group;
        item.group_icon = icon;
        item.kind = ItemKind::file;
        wire::Json meta = wire::Json::object();
        meta["appKey"] = key;
        // The folder's own path is still whole here, as only the paths of its files are moved
        // from.
        meta["discoveredFrom"] = utf8_lossy(folder.path);
        meta["role"] = std::string(folder.role);
        item.meta = std::move(meta);
        total += item.size;
        items.push_back(std::move(item));
      }
    }
    return items;
  }

 private:
  // Every file below `folder` at any depth, links neither counted nor entered, in walk
  // order; safe to call on several threads at once.
  void list_files(const std::string& folder, std::vector<FileRecord>& files) const {
    // kinds_only and max_depth keep their defaults, unlike in walk_folders: sizes and times are
    // recorded here, and the depth limit of the search does not apply to the contents of a found
    // folder.
    WalkOptions options;
    options.relative = false;
    walk_tree_parallel<std::optional<FileRecord>>(
        *ctx_.fs, folder, options,
        [](WalkEntry<std::optional<FileRecord>>& entry) {
          const platform::FileInfo& info = entry.info;
          if (!platform::is_regular_file(info)) return;
          const std::string& path = entry.path;
          if (settings::is_globally_ignored(path)) return;
          if (detect_cloud_provider_of_path(path)) return;
          if (platform::is_cloud_only(info)) return;  // content not on this disk
          // Tests above use the path as the walk gave it; the conversion to valid UTF-8 applies to
          // the stored copy.
          entry.out = FileRecord{is_valid_utf8(path) ? path : utf8_lossy(path), info.size,
                                 info.modified, info.accessed};
        },
        [&](WalkEntry<std::optional<FileRecord>>& entry) {
          if (entry.out) files.push_back(std::move(*entry.out));
          return true;
        });
  }

  const platform::Context& ctx_;
  platform::UuidBatch ids_{*ctx_.random};
  Settings settings_;
};

// The components of a path as texts: a drive ("C:") or share ("\\server\share")
// prefix, the root "\", then the names ("." left out).
std::vector<std::string> path_components(std::string_view path) {
  // "C:\Users\foo\Cache" gives "C:", "\", "Users", "foo", "Cache". The root is a part of its own,
  // so "C:foo" gives just "C:" and "foo".
  std::vector<std::string> parts;
  std::size_t pos = 0;
  auto sep = [&](std::size_t i) { return i < path.size() && winpath::is_separator(path[i]); };
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    parts.emplace_back(path.substr(0, 2));
    pos = 2;
  } else if (sep(0) && sep(1)) {
    // "\\server\share": both names belong to the prefix.
    std::size_t end = 2;
    // For "\\srv\share\x" the first round stops after "srv" and steps over one separator, the
    // second stops after "share". The prefix is "\\srv\share", and the root and "x" follow as
    // separate parts. A path that ends early gives a shorter prefix.
    for (int names = 0; names < 2; ++names) {
      while (end < path.size() && !sep(end)) ++end;
      if (names == 0 && end < path.size()) ++end;
    }
    parts.emplace_back(path.substr(0, end));
    pos = end;
  }
  if (sep(pos)) parts.emplace_back("\\");
  // Runs of separators count as one and a trailing one adds no part; ".." is kept as a name and
  // not resolved.
  while (pos < path.size()) {
    while (sep(pos)) ++pos;
    const std::size_t begin = pos;
    while (pos < path.size() && !sep(pos)) ++pos;
    if (pos > begin && path.substr(begin, pos - begin) != ".") {
      parts.emplace_back(path.substr(begin, pos - begin));
    }
  }
  return parts;
}

// Expects a name already in lower case and compares it whole.
bool is_generic_folder_name(std::string_view lower) {
  for (std::string_view generic : kGenericFolderNames) {
    if (generic == lower) return true;
  }
  return false;
}

}  // namespace

// Settings point into `manifest`, which therefore has to stay alive until report is done. Sorting
// comes last and may mix the files of different folders; each item's group still says where it
// belongs.
ScanResult run_discover_engine(const platform::Context& ctx, const Manifest& manifest) {
  const auto start = std::chrono::steady_clock::now();
  DiscoverScan scan(ctx, effective_settings(manifest.discover));
  const std::vector<std::string> candidates = scan.find_candidates();
  std::vector<KeptFolder> kept = scan.measure(candidates);

  ScanResult result;
  result.module_id = manifest.id;
  result.module_name = manifest.name;
  result.items = scan.report(kept, result.total_size);
  sort_largest_first(result.items);
  result.elapsed_ms =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
  return result;
}

// Tries three rules in order: the name after "packages", the name before "user data", then the
// nearest ancestor with a telling name. The first two look at the first such component only, and
// when it has no neighbour on the needed side the next rule takes over.
std::string derive_app_key(std::string_view folder_path) {
  const std::vector<std::string> parts = path_components(folder_path);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!eq_ignore_ascii_case(parts[i], "packages")) continue;
    if (i + 1 < parts.size()) {
      const std::string& package = parts[i + 1];
      // Cuts the name at its first underscore: "Some.App_1abc" gives "some.app". Without an
      // underscore find yields npos and substr keeps the whole name.
      return ascii_lower(std::string_view(package).substr(0, package.find('_')));
    }
    break;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!eq_ignore_ascii_case(parts[i], "user data")) continue;
    // "...\Foo\User Data\Default\Cache" gives "foo", whatever profile folders lie between.
    if (i > 0) return ascii_lower(parts[i - 1]);
    break;
  }
  if (parts.size() < 2) return "unknown";
  // Begins at the parent, since i is lowered before its first use, and runs up to index 0.
  // "C:\Users\foo\AppData\Local\Bar\Cache" has 8 parts, so i starts at 6 and "bar" is the answer;
  // for "...\Bar\Default\Cache", "default" is generic and skipped first.
  for (std::size_t i = parts.size() - 1; i-- > 0;) {
    const std::string lower = ascii_lower(parts[i]);
    if (is_generic_folder_name(lower)) continue;
    // Reaching "users" means no application name was met on the way up: "C:\Users\Logs" gives
    // "unknown".
    if (lower == "users" || lower.ends_with(':')) return "unknown";
    return lower;
  }
  return "unknown";
}

// Uppercases by character rather than by byte, so a name that begins with a non-ASCII letter is
// not split; "foo" becomes "Foo".
std::string capitalize_first(std::string_view text) {
  if (text.empty()) return {};
  const std::vector<char32_t> chars = chars_to_vec(text);
  std::string first;
  append_utf8(first, chars.front());
  std::string out = unicode_upper(first);
  // The rest is copied byte for byte, so only the first character's bytes are replaced.
  std::size_t first_length = 1;
  // Continuation bytes have the form 10xxxxxx, which the mask 0xC0 picks out. For "élan" the first
  // character is C3 A9, so first_length ends at 2 and "lan" is appended.
  while (first_length < text.size() &&
         (static_cast<unsigned char>(text[first_length]) & 0xC0) == 0x80) {
    ++first_length;
  }
  out.append(text.substr(first_length));
  return out;
}

}  // namespace corvantix
