#include "disk/treemap.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/text.h"
#include "core/winpath.h"
#include "modules/tree_walk.h"
#include "platform/file_kind.h"

namespace corvantix::disk {

namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - a;
  return b > room ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The running sums of one scan, and the event pacing that goes with them.
class TreemapTally {
 public:
  TreemapTally(const TreemapRun& run, const std::string& root)
      : run_(run), root_(root), interval_start_(run.clock()) {}

  // `first` is the top-level name the file lies under; empty for a file root.
  void count(std::string_view first, std::uint64_t size) {
    total_ = saturating_add(total_, size);
    if (!first.empty()) {
      // The walk is depth first, so consecutive files mostly share their child.
      if (current_ == nullptr || first != current_name_) {
        current_name_.assign(first);
        current_ = &sums_[winpath::join(root_, first)];
      }
      *current_ = saturating_add(*current_, size);
    }
    ++files_;
    const SteadyTime now = run_.clock();
    if (whole_ms_between(interval_start_, now) >
        static_cast<std::uint64_t>(kTreemapProgressInterval.count())) {
      if (run_.emit) run_.emit(wire::encode(TreemapProgress{files_, total_}));
      interval_start_ = now;
    }
  }

  std::uint64_t total() const { return total_; }
  std::unordered_map<std::string, std::uint64_t>& sums() { return sums_; }

 private:
  const TreemapRun& run_;
  const std::string& root_;
  SteadyTime interval_start_;
  std::uint64_t total_ = 0;
  std::uint64_t files_ = 0;
  std::unordered_map<std::string, std::uint64_t> sums_;
  std::string current_name_;
  std::uint64_t* current_ = nullptr;  // element references survive a rehash
};

TreemapNode node_of(const platform::FileSystem& fs, const std::string& path, std::uint64_t size) {
  TreemapNode node;
  const std::string name = winpath::file_name(path);
  node.name = name.empty() || !is_valid_utf8(name) ? "?" : name;
  node.path = utf8_lossy(path);
  node.size_bytes = size;
  auto info = fs.stat(path);
  node.is_dir = info && info->is_dir;
  return node;
}

}  // namespace

Result<TreemapResult> scan_treemap(const TreemapRun& run, const std::string& root,
                                   std::uint64_t top_n) {
  auto root_info = run.fs.stat(root);
  if (!root_info) return make_error(std::string(kTreemapMissingRoot));

  TreemapTally tally(run, root);
  // The root is the walk's first entry: the flag is read before it too.
  if (!run.flag.is_cancelled()) {
    if (!root_info->is_dir) {
      tally.count({}, root_info->size);
    } else {
      // Folders are listed on the scan workers; the sums, the events and the flag stay
      // on this thread, in the order of the one-thread walk.
      WalkOptions options;
      options.max_depth = kTreemapMaxDepth;
      walk_tree_parallel<bool>(
          run.fs, root, options, [](WalkEntry<bool>&) {},
          [&](WalkEntry<bool>& entry) {
            if (run.flag.is_cancelled()) return false;
            if (!platform::is_regular_file(entry.info)) return true;
            const std::string_view rel(entry.relative);
            tally.count(rel.substr(0, rel.find('/')), entry.info.size);
            return true;
          });
    }
  }

  TreemapResult result;
  result.root = root;
  result.total_size = tally.total();
  result.children.reserve(tally.sums().size());
  for (const auto& [path, size] : tally.sums()) {
    result.children.push_back(node_of(run.fs, path, size));
  }
  std::stable_sort(
      result.children.begin(), result.children.end(),
      [](const TreemapNode& a, const TreemapNode& b) { return a.size_bytes > b.size_bytes; });
  if (result.children.size() > top_n) result.children.resize(static_cast<std::size_t>(top_n));
  return result;
}

}  // namespace corvantix::disk
