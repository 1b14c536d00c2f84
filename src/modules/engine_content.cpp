/*
 * Searches the text of files below a rule's roots for one compiled pattern and turns the matches
 * into scan items. Name rules run first, then judge reads and searches on the walk's workers, and
 * take counts and records the verdicts in walk order, so the counters and the item list change in
 * one place. One ContentScan serves all roots, which makes the file limit, the list and the total
 * run across them. Once cancel or the limit ends the scan, later roots are not visited and what
 * was found so far is reported.
 */
#include "modules/engine_content.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "core/text.h"
#include "core/winpath.h"
#include "modules/cloud_sync.h"
#include "modules/content_regex.h"
#include "modules/expand_path.h"
#include "modules/glob.h"
#include "modules/scan_hooks.h"
#include "modules/tree_walk.h"
#include "platform/file_kind.h"
#include "platform/random.h"
#include "settings/global_ignore_paths.h"

namespace corvantix {

namespace {

// 200 MiB (200 * 1,048,576 bytes). The bound is inclusive: a file of exactly this size is still
// read, one byte more and it is passed over unread.
constexpr std::uint64_t kDefaultMaxFileBytes = 209'715'200;
// Limits the files that got as far as being read, over all roots together, not the files that
// matched.
constexpr std::uint32_t kContentMaxFiles = 5000;
constexpr std::size_t kBinaryProbe = 4096;
constexpr std::string_view kGroup = "Matched files";
constexpr std::string_view kContentIcon = "\U0001F50D";

// The line is put together first, so prefix, message and line feed reach the callback or standard
// error in one call.
void write_line(const ContentEngineOptions& options, std::string_view message) {
  std::string line = "[corvantix] ";
  line.append(message);
  line.push_back('\n');
  if (options.diagnostic) {
    options.diagnostic(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Keeps references to the context and the compiled pattern, so both must outlive it.
class ContentScan {
 public:
  ContentScan(const platform::Context& ctx, const ContentRule& rule, const ContentPattern& pattern)
      : ctx_(ctx),
        pattern_(pattern),
        include_(GlobSet::compile(rule.include)),
        exclude_(GlobSet::compile(rule.exclude)),
        max_file_bytes_(rule.max_file_bytes.value_or(kDefaultMaxFileBytes)),
        max_files_(rule.max_files.value_or(kContentMaxFiles)) {}

  // Returns false once the scan has to stop (cancel or file limit).
  bool scan_root(const std::string& written) {
    const std::string root = expand_path(ctx_, written);
    auto info = ctx_.fs->stat(root);  // a root that is a link is followed
    if (!info) return true;
    // The root takes the same steps as a walked entry. A folder gets an empty verdict, so only
    // cancel and limit matter for it; a root that is itself a file is judged with an empty
    // relative path, which the include globs, if there are some, must match.
    if (!visit(root, "", *info)) return false;
    if (info->is_dir) return walk(root);
    return true;
  }

  // Empties the scan's list, so it belongs after the last scan_root; the total is kept apart and
  // stays valid.
  std::vector<ScanItem> take_items() { return std::move(items_); }
  std::uint64_t total() const { return total_; }

 private:
  struct Verdict {
    bool examined = false;  // passed the rules, so it counts toward the file limit
    bool matched = false;
  };

  // The files are read and searched on the workers and taken in here in walk order.
  bool walk(const std::string& root) {
    // Files that fail on their names alone are never stat'ed.
    WalkOptions options;
    options.kinds_only = true;
    return walk_tree_parallel<Verdict>(
        *ctx_.fs, root, options,
        [this](const WalkEntry<Verdict>& entry) {
          return passes_name_rules(entry.path, entry.relative, entry.info);
        },
        [this](WalkEntry<Verdict>& entry) {
          entry.out = judge(entry.path, entry.relative, entry.info);
        },
        [this](WalkEntry<Verdict>& entry) { return take(entry.path, entry.info, entry.out); });
  }

  bool visit(const std::string& path, const std::string& relative, const platform::FileInfo& info) {
    return take(path, info, judge(path, relative, info));
  }

  // The tests that need only the entry's kind, path and name.
  bool passes_name_rules(const std::string& path, const std::string& relative,
                         const platform::FileInfo& info) const {
    if (!platform::is_regular_file(info)) return false;
    if (settings::is_globally_ignored(path)) return false;
    if (include_.filters() && !include_.matches_any(relative)) return false;
    return !(exclude_.filters() && exclude_.matches_any(relative));
  }

  // Safe to call from several threads at once.
  Verdict judge(const std::string& path, const std::string& relative,
                const platform::FileInfo& info) const {
    // Walked entries have passed this test already, but a root handed in by visit has not.
    if (!passes_name_rules(path, relative, info)) return {};
    // The size and cloud tests come before the read, so a file they turn away is neither loaded
    // nor counted toward the limit.
    if (info.size > max_file_bytes_) return {};
    if (detect_cloud_provider_of_path(path)) return {};
    auto content = ctx_.fs->read_file(path);
    // A file that cannot be read or looks binary still counts as examined: it uses up one place of
    // the limit without giving an item.
    if (!content || looks_binary(*content)) return {true, false};
    const bool matched =
        is_valid_utf8(*content) ? pattern_.search(*content) : pattern_.search(utf8_lossy(*content));
    return {true, matched};
  }

  // False once the scan has to stop.
  bool take(const std::string& path, const platform::FileInfo& info, const Verdict& verdict) {
    if (is_scan_cancelled()) return false;
    // Tested before the verdict, so the entry after the last allowed file ends the scan whatever
    // it is: with a limit of 2, the second examined file is still recorded and the next entry
    // gives false. A limit of 0 stops at the first root that exists.
    if (examined_ >= max_files_) return false;
    if (!verdict.examined) return true;
    ++examined_;
    if (!verdict.matched) return true;
    ScanItem item;
    item.id = ids_.next();
    item.path = is_valid_utf8(path) ? path : utf8_lossy(path);
    item.size = info.size;
    item.last_accessed = to_wire_time(info.accessed);
    item.last_modified = to_wire_time(info.modified);
    item.group = std::string(kGroup);
    item.group_icon = std::string(kContentIcon);
    item.kind = ItemKind::file;
    total_ += item.size;
    items_.push_back(std::move(item));
    return true;
  }

  const platform::Context& ctx_;
  // Initialised from ctx_, so it has to stay declared after it: members are initialised in
  // declaration order.
  platform::UuidBatch ids_{*ctx_.random};
  const ContentPattern& pattern_;
  GlobSet include_;
  GlobSet exclude_;
  std::uint64_t max_file_bytes_;
  std::uint32_t max_files_;
  std::uint32_t examined_ = 0;
  std::vector<ScanItem> items_;
  std::uint64_t total_ = 0;
};

}  // namespace

bool looks_binary(std::string_view content) {
  // Two NULs: memchr finds each far faster than a count of every byte.
  const std::string_view probe = content.substr(0, kBinaryProbe);
  const void* first = std::memchr(probe.data(), '\0', probe.size());
  if (first == nullptr) return false;
  // Index just past the first zero: found at 10, the second search starts at 11. When the zero is
  // the last probe byte, the remaining length is 0 and nothing more is found.
  const std::size_t after = static_cast<const char*>(first) - probe.data() + 1;
  return std::memchr(probe.data() + after, '\0', probe.size() - after) != nullptr;
}

ScanResult run_content_engine(const platform::Context& ctx, const Manifest& manifest,
                              const ContentEngineOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  const ContentRule rule = manifest.content.value_or(ContentRule{});
  ScanResult result;
  result.module_id = manifest.id;
  result.module_name = manifest.name;
  // Moves the result out, so it runs once, as the last step of a return path.
  auto finish = [&] {
    const auto spent = std::chrono::steady_clock::now() - start;
    result.elapsed_ms =
        spent.count() < 0
            ? 0
            : static_cast<std::uint64_t>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(spent).count());
    return std::move(result);
  };
  Result<ContentPattern> pattern = ContentPattern::compile(rule.pattern);
  if (!pattern) {
    // A bad pattern only means no items; a build that cannot match at all says so.
    if (!content_patterns_available()) {
      write_line(options, "content module " + manifest.id + " skipped: " + pattern.error());
    }
    return finish();
  }
  ContentScan scan(ctx, rule, *pattern);
  for (const std::string& root : rule.paths) {
    if (!scan.scan_root(root)) break;
  }
  result.items = scan.take_items();
  result.total_size = scan.total();
  return finish();
}

}  // namespace corvantix
