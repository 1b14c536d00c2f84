/*
 * Walks a folder tree without recursion, using a stack of directory listings and a short list of
 * items that go before them. run starts with the folder itself, takes one item at a time from
 * next, checks the limits and calls enter for a directory only after visit has accepted it.
 * Failures to stat or list a folder pass through the same list as entries and come out as
 * warnings. A Walker serves one run, as its outcome is moved out at the end.
 */
#include "forensics/folder_walk.h"

#include <optional>
#include <utility>

#include "core/winpath.h"
#include "forensics/path_safety.h"

namespace corvantix::forensics {

namespace {

// An open folder: its whole listing and the index of the entry to hand out next. There is at most
// one frame per level of the current path.
struct Frame {
  std::string path;
  std::size_t depth = 0;  // of the folder itself
  std::vector<platform::DirEntry> entries;
  std::size_t next = 0;
};

// One item of the walk: an entry, or the text of a folder that could not be read.
struct Item {
  std::optional<WalkEntry> entry;
  std::string error;
};

class Walker {
 public:
  Walker(const platform::Context& ctx, const WalkLimits& limits) : ctx_(ctx), limits_(limits) {}

  WalkOutcome run(const std::string& folder, const std::function<bool(const WalkEntry&)>& visit) {
    // Without an identity volume_ stays empty, and enter then skips its volume check for the whole
    // walk.
    if (auto id = ctx_.fs->identity(folder)) volume_ = id->volume;
    auto own = ctx_.fs->lstat(folder);
    if (own) {
      pending_.push_back({WalkEntry{folder, {}, 0, *own}, {}});
    } else {
      pending_.push_back({std::nullopt, folder + ": " + own.error()});
    }
    while (auto item = next()) {
      // Tested with an item in hand, so a tree of exactly max_entries items is not marked
      // truncated: next runs out first.
      if (out_.visited >= limits_.max_entries) {
        stop("stopped after visiting " + std::to_string(limits_.max_entries) +
             " entries (MAX_FILES)");
        break;
      }
      if (ctx_.clock->now() >= limits_.deadline) {
        stop("stopped after " + std::to_string(limits_.budget_ms) + " ms (timeout)");
        break;
      }
      if (!item->entry) {
        out_.warnings.push_back("walk error: " + item->error);
        continue;
      }
      // Skipped links count towards max_entries too; error items do not.
      ++out_.visited;
      WalkEntry& entry = *item->entry;
      if (is_link_or_reparse_point(entry.info)) {
        out_.warnings.push_back("skipped reparse point: " + entry.path);
        continue;
      }
      if (!visit(entry)) {
        out_.stopped_by_caller = true;
        break;
      }
      if (entry.info.is_dir && entry.depth < limits_.max_depth) enter(std::move(entry));
    }
    return std::move(out_);
  }

 private:
  // pending_ goes first, so a listing error from enter is reported right after its folder and
  // before the folder's siblings.
  std::optional<Item> next() {
    if (!pending_.empty()) {
      Item item = std::move(pending_.back());
      pending_.pop_back();
      return item;
    }
    while (!stack_.empty()) {
      Frame& frame = stack_.back();
      if (frame.next == frame.entries.size()) {
        stack_.pop_back();
        continue;
      }
      platform::DirEntry& e = frame.entries[frame.next++];
      // Braces evaluate left to right, so join reads e.name before the move empties it.
      return Item{
          WalkEntry{winpath::join(frame.path, e.name), std::move(e.name), frame.depth + 1, e.info},
          {}};
    }
    return std::nullopt;
  }

  void enter(WalkEntry folder) {
    // A folder of another volume (a mount point's target seen as a plain folder) stays
    // out, as its files are not this folder's.
    if (volume_) {
      auto id = ctx_.fs->identity(folder.path);
      // A folder whose identity cannot be read is still tried; list_dir then reports its own
      // error.
      if (id && id->volume != *volume_) return;
    }
    auto listing = ctx_.fs->list_dir(folder.path);
    if (!listing) {
      pending_.push_back({std::nullopt, folder.path + ": " + listing.error()});
      return;
    }
    stack_.push_back(Frame{std::move(folder.path), folder.depth, std::move(*listing), 0});
  }

  void stop(std::string warning) {
    out_.warnings.push_back(std::move(warning));
    out_.truncated = true;
  }

  // Both references must outlive the Walker.
  const platform::Context& ctx_;
  const WalkLimits& limits_;
  std::optional<std::uint64_t> volume_;
  std::vector<Item> pending_;
  std::vector<Frame> stack_;
  WalkOutcome out_;
};

}  // namespace

WalkOutcome walk_forensic_folder(const platform::Context& ctx, const std::string& folder,
                                 const WalkLimits& limits,
                                 const std::function<bool(const WalkEntry&)>& visit) {
  return Walker(ctx, limits).run(folder, visit);
}

}  // namespace corvantix::forensics
