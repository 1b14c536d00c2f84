#include "modules/engine_path_rules.h"

#include <chrono>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "core/text.h"
#include "core/unicode_case.h"
#include "core/winpath.h"
#include "modules/cloud_sync.h"
#include "modules/expand_path.h"
#include "modules/glob.h"
#include "modules/scan_hooks.h"
#include "modules/tree_walk.h"
#include "platform/file_kind.h"
#include "platform/file_system.h"
#include "platform/random.h"
#include "settings/global_ignore_paths.h"
#include "wire/json.h"

namespace corvantix {

namespace {

using platform::FileInfo;
using platform::FileTime;

struct Fragment {
  std::string_view fragment;
  std::string_view label;
};

// Tested in order against the lower-cased root as written.
constexpr Fragment kAppFolderLabels[] = {
    {"\\google\\chrome\\", "Google Chrome"},
    {"\\microsoft\\edge\\", "Microsoft Edge"},
    {"\\mozilla\\firefox\\", "Mozilla Firefox"},
    {"\\microsoft\\teams\\", "Microsoft Teams"},
    {"\\code\\", "Visual Studio Code"},
    {"\\jetbrains\\", "JetBrains IDEs"},
    {"\\slack\\", "Slack"},
    {"\\discord\\", "Discord"},
    {"\\spotify\\", "Spotify"},
    {"\\steam\\", "Steam"},
    {"\\unity\\", "Unity"},
    {"\\epicgameslauncher\\", "Epic Games"},
    {"\\zoom\\", "Zoom"},
    {"\\obsidian\\", "Obsidian"},
    {"\\signal\\", "Signal"},
    {"\\notion\\", "Notion"},
};

constexpr Fragment kContainedLabels[] = {
    {"\\prefetch", "Prefetch"},
    {"\\softwaredistribution", "Windows Update Cache"},
    {"\\wer", "Error Reports"},
    {"\\microsoft\\windows\\explorer", "Thumbnail Cache"},
};

constexpr Fragment kEndingLabels[] = {
    {"\\downloads", "Downloads"}, {"\\documents", "Documents"}, {"\\videos", "Videos"},
    {"\\desktop", "Desktop"},     {"\\pictures", "Pictures"},   {"\\music", "Music"},
};

struct Category {
  std::string_view label;
  std::string_view icon;
  // Space-separated, each extension with a space on both sides.
  std::string_view extensions;
};

constexpr Category kCategories[] = {
    {"Video", "\U0001F39E\uFE0F", " mp4 mkv mov avi webm flv wmv "},
    {"Audio", "\U0001F3B5", " mp3 wav flac ogg m4a aac "},
    {"Image", "\U0001F5BC\uFE0F", " jpg jpeg png gif bmp webp tiff raw cr2 nef "},
    {"Archive", "\U0001F5DC\uFE0F", " zip rar 7z tar gz xz bz2 "},
    {"Disk Image", "\U0001F4BF", " iso img vhd vhdx vmdk "},
    {"Installer", "\u2699\uFE0F", " exe msi msix appx "},
    {"Document", "\U0001F4C4", " pdf doc docx xls xlsx ppt pptx txt md "},
};

constexpr std::string_view kOtherTypeIcon = "\U0001F4CE";
constexpr std::string_view kNoExtension = "No extension";

// The lower-cased extension; empty when the name has none, an empty one, or one that
// is not valid UTF-8. A name whose only dot is its first character has none.
std::string lower_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  const std::string_view ext = name.substr(dot + 1);
  if (!is_valid_utf8(ext)) return {};
  return ascii_lower(ext);
}

const Category* category_of(std::string_view lower_ext) {
  if (lower_ext.empty() || lower_ext.find(' ') != std::string_view::npos) return nullptr;
  const std::string needle = " " + std::string(lower_ext) + " ";
  for (const Category& c : kCategories) {
    if (c.extensions.find(needle) != std::string_view::npos) return &c;
  }
  return nullptr;
}

// `days` days of 86,400 seconds before `now`; the earliest instant the clock holds when
// that lies before it, so that every file is written after the cutoff.
FileTime cutoff_before(FileTime now, std::uint32_t days) {
  using namespace std::chrono;
  const auto whole = floor<seconds>(now);
  const auto fraction = now - whole;
  const std::int64_t earliest = ceil<seconds>(FileTime::min()).time_since_epoch().count() + 1;
  const std::int64_t at =
      whole.time_since_epoch().count() - static_cast<std::int64_t>(days) * 86'400;
  if (at < earliest) return FileTime::min();
  return FileTime(duration_cast<FileTime::duration>(seconds(at))) + fraction;
}

struct Root {
  std::string expanded;
  std::string label;
  std::optional<std::string> icon;
};

// What a worker made of a file that passes every rule.
struct Offer {
  bool offered = false;
  bool lossy_path = false;  // the path is no valid UTF-8: the item carries its lossy form
  std::string group;
  std::optional<std::string> group_icon;
};

// One call's prepared state and its growing result.
class PathRuleScan {
 public:
  PathRuleScan(const platform::Context& ctx, const ScanSpec& spec)
      : ctx_(ctx),
        spec_(spec),
        include_(GlobSet::compile(spec.include, {GlobBackslash::separator})),
        exclude_(GlobSet::compile(spec.exclude, {GlobBackslash::separator})),
        recursive_(spec.recursive.value_or(true)) {
    if (spec.older_than_days) cutoff_ = cutoff_before(ctx.clock->now(), *spec.older_than_days);
  }

  void scan_root(const Root& root) {
    auto info = ctx_.fs->stat(root.expanded);
    if (!info) return;
    if (is_scan_cancelled()) return;
    if (!info->is_dir) {
      // The offer's check of the file's own attributes goes by these: a root that is a
      // link or another reparse point is not offered.
      auto own = ctx_.fs->lstat(root.expanded);
      if (own && platform::is_reparse_point(*own)) return;
      const std::string_view name = winpath::file_name(root.expanded);
      if (passes(root.expanded, "", *info)) {
        Offer offer = offer_of(root, root.expanded, name);
        keep(item_of(offer, std::string(root.expanded), *info));
      }
      return;
    }
    walk(root);
  }

  // The items in walk order, in a vector of their number: each one is moved once more.
  std::vector<ScanItem> take_items() {
    std::size_t count = 0;
    for (const auto& chunk : chunks_) count += chunk.size();
    std::vector<ScanItem> items;
    items.reserve(count);
    for (auto& chunk : chunks_) {
      std::move(chunk.begin(), chunk.end(), std::back_inserter(items));
      std::vector<ScanItem>().swap(chunk);
    }
    chunks_.clear();
    return items;
  }
  std::uint64_t total() const { return total_; }

 private:
  // Depth first in listing order, each sub-folder's contents right after it; links
  // below the root are neither reported nor entered. The rules are tried on the
  // workers; items are counted and given their ids here, in walk order.
  void walk(const Root& root) {
    WalkOptions options;
    options.max_depth = recursive_ ? kWalkAnyDepth : 1;
    options.slash_names = false;
    // Most files fail on their names alone: only those that pass are stat'ed, and the
    // others are left out of the walk.
    options.kinds_only = true;
    options.drop_unwanted = true;
    walk_tree_parallel<Offer>(
        *ctx_.fs, root.expanded, options,
        [&](const WalkEntry<Offer>& entry) {
          return passes_name_rules(entry.path, entry.relative, entry.info);
        },
        [&](WalkEntry<Offer>& entry) {
          // Still known by its kind alone: a folder, which the name rules turn down.
          if (!entry.info.kinds_only && passes(entry.path, entry.relative, entry.info)) {
            // Names hold no "/", so the last part of `relative` is the name as listed.
            const std::string_view name =
                std::string_view(entry.relative).substr(entry.relative.rfind('/') + 1);
            entry.out = offer_of(root, entry.path, name);
          }
          // What the caller no longer needs is freed here, on the thread that made it,
          // whose heap then hands the blocks to the next folder's entries: freed on the
          // calling thread, they would pile up in this thread's heap to be merged.
          std::string().swap(entry.relative);
          if (!entry.out.offered) std::string().swap(entry.path);
        },
        [&](WalkEntry<Offer>& entry) {
          if (is_scan_cancelled()) return false;
          // The entry is passed once: its path becomes the item's.
          if (entry.out.offered) keep(item_of(entry.out, std::move(entry.path), entry.info));
          return true;
        });
  }

  // The rules that need only the entry's kind, path and name.
  bool passes_name_rules(const std::string& path, const std::string& relative,
                         const FileInfo& info) const {
    if (!platform::is_regular_file(info)) return false;
    if (settings::is_globally_ignored(path)) return false;
    if (include_.filters() && !include_.matches_any(relative)) return false;
    return !(exclude_.filters() && exclude_.matches_any(relative));
  }

  // Whether a file passes every rule; safe to call from several threads at once.
  bool passes(const std::string& path, const std::string& relative, const FileInfo& info) const {
    if (!passes_name_rules(path, relative, info)) return false;
    if (spec_.min_size_bytes && info.size < *spec_.min_size_bytes) return false;
    if (detect_cloud_provider_of_path(path)) return false;
    // A placeholder's content is not on this disk: removing it frees nothing here.
    if (platform::is_cloud_only(info)) return false;
    // Path safety refuses every reparse point; the attributes just read tell.
    if (platform::is_reparse_point(info)) return false;
    return !(cutoff_ && info.modified > *cutoff_);
  }

  // The parts of a passing file's item that take work, made on the worker that tested it.
  Offer offer_of(const Root& root, const std::string& path, std::string_view name) const {
    Offer offer;
    offer.offered = true;
    offer.lossy_path = !is_valid_utf8(path);
    if (spec_.group_by == GroupBy::extension) {
      offer.group = extension_category(name);
      offer.group_icon = std::string(extension_icon(name));
    } else {
      offer.group = root.label;
      offer.group_icon = root.icon;
    }
    return offer;
  }

  // The item, all but its id.
  static ScanItem item_of(Offer& offer, std::string path, const FileInfo& info) {
    ScanItem item;
    item.path = offer.lossy_path ? utf8_lossy(path) : std::move(path);
    item.size = info.size;
    item.last_accessed = to_wire_time(info.accessed);
    item.last_modified = to_wire_time(info.modified);
    item.group = std::move(offer.group);
    item.group_icon = std::move(offer.group_icon);
    item.kind = ItemKind::file;
    item.meta = wire::RawValue::empty_object();
    return item;
  }

  void keep(ScanItem item) {
    item.id = ids_.next();
    emit_scan_progress(item.path, item.size);
    total_ += item.size;
    // Kept in chunks of a fixed size: a growing vector of tens of thousands of items
    // would move them all each time it grows, onto memory touched for the first time.
    if (chunks_.empty() || chunks_.back().size() == kChunkItems) {
      chunks_.emplace_back().reserve(kChunkItems);
    }
    chunks_.back().push_back(std::move(item));
  }

  static constexpr std::size_t kChunkItems = 4096;

  const platform::Context& ctx_;
  platform::UuidBatch ids_{*ctx_.random};
  const ScanSpec& spec_;
  GlobSet include_;
  GlobSet exclude_;
  bool recursive_;
  std::optional<FileTime> cutoff_;
  std::vector<std::vector<ScanItem>> chunks_;
  std::uint64_t total_ = 0;
};

}  // namespace

ScanResult run_json_engine(const platform::Context& ctx, const Manifest& manifest) {
  const auto start = std::chrono::steady_clock::now();
  PathRuleScan scan(ctx, manifest.scan);
  for (const PathSpec& spec : manifest.scan.paths) {
    Root root;
    root.expanded = expand_path(ctx, spec.path);
    root.label = spec.group ? *spec.group : source_label(spec.path);
    root.icon = spec.icon;
    scan.scan_root(root);
  }
  ScanResult result;
  result.module_id = manifest.id;
  result.module_name = manifest.name;
  result.items = scan.take_items();
  sort_largest_first(result.items);
  result.total_size = scan.total();
  result.elapsed_ms =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
  return result;
}

std::string source_label(std::string_view path_as_written) {
  const std::string turned = winpath::to_backslashes(path_as_written);
  const std::string lower = ascii_lower(turned);
  for (const Fragment& row : kAppFolderLabels) {
    if (lower.find(row.fragment) != std::string::npos) return std::string(row.label);
  }
  for (const Fragment& row : kContainedLabels) {
    if (lower.find(row.fragment) != std::string::npos) return std::string(row.label);
  }
  if (lower.ends_with("\\temp") || lower.find("%temp%") != std::string::npos) {
    return "Temp Files";
  }
  for (const Fragment& row : kEndingLabels) {
    if (lower.ends_with(row.fragment)) return std::string(row.label);
  }

  std::vector<std::string> parts = winpath::components(turned);
  // The server and share of a "\\server\share" path are its prefix, not names.
  std::size_t first = turned.starts_with("\\\\") ? 2 : 0;
  for (std::size_t i = parts.size(); i > first; --i) {
    const std::string& part = parts[i - 1];
    const bool drive = part.size() == 2 && part[1] == ':';
    if (drive || part == "." || part == ".." || part.starts_with('%')) continue;
    return title_case_name(part);
  }
  return std::string(default_source_label);
}

std::string title_case_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  bool upper_next = true;
  for (char32_t c : chars_to_vec(name)) {
    if (c == ' ' || c == '-' || c == '_') {
      out.push_back(' ');
      upper_next = true;
      continue;
    }
    std::string one;
    append_utf8(one, c);
    out += upper_next ? unicode_upper(one) : one;
    upper_next = false;
  }
  return out;
}

std::string extension_category(std::string_view file_name) {
  const std::string ext = lower_extension(file_name);
  if (ext.empty()) return std::string(kNoExtension);
  if (const Category* c = category_of(ext)) return std::string(c->label);
  return "." + ext;
}

std::string_view extension_icon(std::string_view file_name) {
  const Category* c = category_of(lower_extension(file_name));
  return c != nullptr ? c->icon : kOtherTypeIcon;
}

}  // namespace corvantix
