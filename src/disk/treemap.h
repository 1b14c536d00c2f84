#pragma once
// The treemap of one folder: how the bytes of the regular files below it divide among
// its immediate children. One walk (modules/tree_walk.h) to 512 levels below the root,
// sizes from the listing only, links below the root never followed; the root itself is
// followed when it is a link, and a root that is a file is its own total. Progress goes
// out as "treemap://progress" at most every 250 ms; a cancelled scan answers what it
// summed so far, like a finished one.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/result.h"
#include "modules/scan_progress.h"
#include "platform/file_system.h"
#include "runtime/cancel_flag.h"
#include "wire/record.h"

namespace corvantix::disk {

inline constexpr std::string_view treemap_progress_event = "treemap://progress";
inline constexpr std::size_t kTreemapMaxDepth = 512;
// A progress event goes out once strictly more than this has passed since the last.
inline constexpr std::chrono::milliseconds kTreemapProgressInterval{250};
inline constexpr std::string_view kTreemapMissingRoot = "path does not exist";

struct TreemapNode {
  std::string name;  // "?" when the child has no name that is valid text
  std::string path;
  std::uint64_t size_bytes = 0;
  bool is_dir = false;  // the child, links followed, is a folder when the result is built
  bool operator==(const TreemapNode&) const = default;
};

struct TreemapResult {
  std::string root;  // as the caller gave it
  std::uint64_t total_size = 0;
  std::vector<TreemapNode> children;  // largest first, at most `topN`
};

struct TreemapProgress {
  std::uint64_t files = 0;
  std::uint64_t total_bytes = 0;
};

struct TreemapRun {
  const platform::FileSystem& fs;
  runtime::CancelFlag flag;
  ProgressEmitter emit;  // receives each "treemap://progress" payload
  SteadyClock clock = steady_now;
};

// Fails only with "path does not exist", when the root's metadata cannot be read.
Result<TreemapResult> scan_treemap(const TreemapRun& run, const std::string& root,
                                   std::uint64_t top_n);

}  // namespace corvantix::disk

namespace corvantix::wire {

template <>
struct Record<disk::TreemapNode> {
  static constexpr std::string_view name = "TreemapNode";
  static constexpr auto fields = std::make_tuple(field("name", &disk::TreemapNode::name),
                                                 field("path", &disk::TreemapNode::path),
                                                 field("sizeBytes", &disk::TreemapNode::size_bytes),
                                                 field("isDir", &disk::TreemapNode::is_dir));
};

template <>
struct Record<disk::TreemapResult> {
  static constexpr std::string_view name = "TreemapResult";
  static constexpr auto fields =
      std::make_tuple(field("root", &disk::TreemapResult::root),
                      field("totalSize", &disk::TreemapResult::total_size),
                      field("children", &disk::TreemapResult::children));
};

template <>
struct Record<disk::TreemapProgress> {
  static constexpr std::string_view name = "TreemapProgress";
  static constexpr auto fields =
      std::make_tuple(field("files", &disk::TreemapProgress::files),
                      field("totalBytes", &disk::TreemapProgress::total_bytes));
};

}  // namespace corvantix::wire
