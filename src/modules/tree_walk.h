#pragma once
// The depth-first walk the file engines share: each folder's entries in listing order,
// a folder before its contents, links below the root neither followed nor entered, and
// folders that cannot be listed skipped silently. Paths are Windows paths; `relative`
// is the path below the root with "/" between names, as the engines' globs expect.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/winpath.h"
#include "modules/scan_workers.h"
#include "platform/file_system.h"
#include "platform/os_error_kind.h"

namespace corvantix {

inline constexpr std::size_t kWalkAnyDepth = std::numeric_limits<std::size_t>::max();

// `visit(path, relative, info)` returns false to end the walk; then so does this.
// `max_depth` bounds the levels below the root that are visited: the root's own entries
// are level 1, and a folder at level `max_depth` is visited but not listed.
template <class Visit>
bool walk_tree(const platform::FileSystem& fs, const std::string& root, Visit&& visit,
               std::size_t max_depth = kWalkAnyDepth) {
  struct Frame {
    std::vector<platform::DirEntry> entries;
    std::size_t next = 0;
    std::string path;
    std::string relative;
  };
  std::vector<Frame> stack;
  auto open = [&](std::string path, std::string relative) {
    auto listing = fs.list_dir(path);
    if (listing) stack.push_back({std::move(*listing), 0, std::move(path), std::move(relative)});
  };
  if (max_depth == 0) return true;
  open(root, "");
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      stack.pop_back();
      continue;
    }
    const platform::DirEntry& entry = frame.entries[frame.next++];
    std::string path = winpath::join(frame.path, entry.name);
    std::string name = entry.name;
    std::replace(name.begin(), name.end(), '\\', '/');
    std::string relative = frame.relative.empty() ? name : frame.relative + "/" + name;
    const platform::FileInfo info = entry.info;
    if (!visit(path, relative, info)) return false;
    // `frame` is not used past this point: opening may grow the stack. The stack holds
    // one frame per level, so its size is the level of the entry just visited.
    if (info.is_dir && !info.is_symlink && stack.size() < max_depth) {
      open(std::move(path), std::move(relative));
    }
  }
  return true;
}

// One entry of a parallel walk. `out` is what the engine's `examine` made of it on a
// worker; the walk's caller then sees the entry in walk order.
template <class Out>
struct WalkEntry {
  std::string path;
  std::string relative;
  platform::FileInfo info;
  std::size_t level = 0;  // the root's own entries are level 1
  Out out{};
};

struct WalkOptions {
  std::size_t max_depth = kWalkAnyDepth;
  // Whether a "\\" inside a name becomes "/" in `relative` (names from the Linux
  // stand-in may hold one).
  bool slash_names = true;
  // Whether `relative` is filled in at all: a walk that needs only the paths spares an
  // allocation per entry.
  bool relative = true;
  // Whether the folders are listed with only their entries' kinds known (`is_dir`,
  // `is_symlink`; FileSystem::list_dir_kinds), for a walk that reads nothing else of
  // them: the Linux stand-in then spares a stat per entry.
  bool kinds_only = false;
  // With `kinds_only`: whether the entries that `wants_details` turns down, but for the
  // folders the walk enters, are left out altogether, neither examined nor visited, for
  // an engine that only reports entries it asks about. Those cost no allocation then.
  bool drop_unwanted = false;
};

namespace detail {

template <class Out>
struct WalkNode {
  enum class State { queued, running, done };
  std::string path;
  std::string relative;
  std::size_t level = 0;  // of the folder itself; the root is 0
  // The entry indices from the root down to this folder: folders compare in walk order
  // by these, so the workers list first what the caller reaches first.
  std::vector<std::uint32_t> place;
  State state = State::queued;
  bool listed = false;
  std::vector<WalkEntry<Out>> entries;
  std::vector<std::unique_ptr<WalkNode>> children;  // one per entry, empty where not entered
};

// Folder entries listed ahead of the caller before the workers wait for it to catch up:
// bounds the memory a fast walk of a huge tree holds.
inline constexpr std::size_t kWalkAheadEntries = 65536;

// Orders a heap of folders so that its top is the one earliest in walk order.
template <class Node>
struct LaterInWalk {
  bool operator()(const Node* a, const Node* b) const { return a->place > b->place; }
};

}  // namespace detail

// The walk of walk_tree, spread over scan_worker_count() threads: folders are listed and
// their entries handed to `examine(WalkEntry<Out>&)` on any of them (it must be safe to
// call at once from several threads), then `visit(WalkEntry<Out>&)` sees every entry on
// the calling thread in exactly walk_tree's order, and returns false to end the walk;
// then so does this. Folders may be listed before the caller reaches them; after an
// end, every worker stops within the folder it is on.
//
// With `kinds_only`, `wants_details(const WalkEntry<Out>&)` (on the workers too) names the
// entries whose every fact `examine` needs: those are stat'ed, folder by folder, before
// it sees them, and one gone meanwhile is left out as list_dir leaves it out; the others
// reach it with their kinds alone (FileInfo::kinds_only).
template <class Out, class WantsDetails, class Examine, class Visit>
bool walk_tree_parallel(const platform::FileSystem& fs, const std::string& root,
                        const WalkOptions& options, WantsDetails&& wants_details, Examine&& examine,
                        Visit&& visit) {
  using Node = detail::WalkNode<Out>;
  if (options.max_depth == 0) return true;

  std::mutex mutex;
  // Two signals, so that a finished folder wakes only those it concerns: `work_ready`
  // the workers (a folder to take, room ahead again, the end), `caller_wake` the caller
  // waiting for a folder a worker holds.
  std::condition_variable work_ready;
  std::condition_variable caller_wake;
  bool caller_waiting = false;
  // A heap, the folder earliest in walk order on top: listing ahead of the caller pays
  // only for what it reaches next. A node the caller took itself is skipped.
  std::vector<Node*> pending;
  const detail::LaterInWalk<Node> later;
  std::size_t ahead = 0;  // entries listed and not yet passed by the caller
  std::atomic<bool> stopping{false};

  // Stats the folder's entries that `wants_details` named (`wanted`, by their places in
  // node.entries, and their listed `names`) in one call, and leaves out those gone since
  // the listing.
  auto complete_wanted = [&](Node& node, const std::vector<std::size_t>& wanted,
                             const std::vector<std::string_view>& names) {
    if (wanted.empty()) return;
    std::vector<Result<platform::FileInfo>> facts = fs.lstat_entries(node.path, names);
    bool any_gone = false;
    std::vector<bool> gone(node.entries.size(), false);
    for (std::size_t k = 0; k < wanted.size() && k < facts.size(); ++k) {
      platform::FileInfo& info = node.entries[wanted[k]].info;
      if (facts[k]) {
        info = *facts[k];
      } else if (platform::is_not_found_error(facts[k].error())) {
        gone[wanted[k]] = any_gone = true;
      } else {
        info.kinds_only = false;
        info.metadata_unread = true;
      }
    }
    if (!any_gone) return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < node.entries.size(); ++i) {
      if (gone[i]) continue;
      if (kept != i) {
        node.entries[kept] = std::move(node.entries[i]);
        node.children[kept] = std::move(node.children[i]);
      }
      ++kept;
    }
    node.entries.resize(kept);
    node.children.resize(kept);
  };
  // Lists one folder and examines its entries, outside the lock.
  auto process = [&](Node& node) {
    auto listing = options.kinds_only ? fs.list_dir_kinds(node.path) : fs.list_dir(node.path);
    if (!listing) return;
    node.listed = true;
    const bool dropping = options.kinds_only && options.drop_unwanted;
    node.entries.reserve(listing->size());
    node.children.reserve(listing->size());
    // The entries kept whose every fact is wanted, each asked once, and their listed names.
    std::vector<std::size_t> wanted;
    std::vector<std::string_view> wanted_names;
    // Where an entry is made before it is known to be kept: one left out leaves its
    // texts' room to the next.
    WalkEntry<Out> scratch;
    for (std::size_t i = 0; i < listing->size(); ++i) {
      if (stopping.load(std::memory_order_relaxed)) break;
      platform::DirEntry& entry = (*listing)[i];
      WalkEntry<Out>& walked = scratch;
      walked.path.clear();
      walked.relative.clear();
      winpath::append_joined(walked.path, node.path, entry.name);
      if (options.relative) {
        // The listed name stays as it is: a stat of the entry goes by it.
        std::string_view name = entry.name;
        std::string turned;
        if (options.slash_names && name.find('\\') != std::string_view::npos) {
          turned = entry.name;
          std::replace(turned.begin(), turned.end(), '\\', '/');
          name = turned;
        }
        if (node.relative.empty()) {
          walked.relative = name;
        } else {
          walked.relative.reserve(node.relative.size() + 1 + name.size());
          walked.relative.append(node.relative).append("/").append(name);
        }
      }
      walked.info = entry.info;
      walked.level = node.level + 1;
      walked.out = Out{};
      const bool entered =
          walked.info.is_dir && !walked.info.is_symlink && walked.level < options.max_depth;
      const bool details = walked.info.kinds_only && wants_details(walked);
      if (dropping && !entered && walked.info.kinds_only && !details) continue;
      std::unique_ptr<Node> child;
      if (entered) {
        child = std::make_unique<Node>();
        child->path = walked.path;
        child->relative = walked.relative;
        child->level = walked.level;
        child->place = node.place;
        child->place.push_back(static_cast<std::uint32_t>(i));
      }
      if (details) {
        wanted.push_back(node.entries.size());
        wanted_names.push_back(entry.name);
      }
      node.entries.push_back(std::move(scratch));
      node.children.push_back(std::move(child));
    }
    complete_wanted(node, wanted, wanted_names);
    for (WalkEntry<Out>& walked : node.entries) {
      if (stopping.load(std::memory_order_relaxed)) break;
      examine(walked);
    }
  };
  // Marks `node` done and offers its sub-folders to the workers.
  auto finish = [&](Node& node) {
    std::size_t offered = 0;
    bool wake_caller = false;
    {
      std::lock_guard lock(mutex);
      node.state = Node::State::done;
      ahead += node.entries.size();
      for (const auto& child : node.children) {
        if (!child) continue;
        pending.push_back(child.get());
        std::push_heap(pending.begin(), pending.end(), later);
        ++offered;
      }
      wake_caller = caller_waiting;
    }
    // One worker per new folder at most: waking every idle one for each finished folder
    // only has them queue on the lock.
    if (offered == 1) {
      work_ready.notify_one();
    } else if (offered > 1) {
      work_ready.notify_all();
    }
    if (wake_caller) caller_wake.notify_one();
  };
  auto work = [&] {
    for (;;) {
      Node* node = nullptr;
      {
        std::unique_lock lock(mutex);
        work_ready.wait(lock, [&] {
          return stopping || (!pending.empty() && ahead < detail::kWalkAheadEntries);
        });
        if (stopping) return;
        std::pop_heap(pending.begin(), pending.end(), later);
        node = pending.back();
        pending.pop_back();
        if (node->state != Node::State::queued) continue;
        node->state = Node::State::running;
      }
      process(*node);
      finish(*node);
    }
  };
  // The earliest folder nobody has started, taken for the calling thread, while the
  // window ahead has room; null when there is none.
  auto take_pending = [&]() -> Node* {
    while (!pending.empty() && ahead < detail::kWalkAheadEntries) {
      std::pop_heap(pending.begin(), pending.end(), later);
      Node* next = pending.back();
      pending.pop_back();
      if (next->state != Node::State::queued) continue;
      next->state = Node::State::running;
      return next;
    }
    return nullptr;
  };
  // The caller takes a folder nobody has started. One that a worker holds it waits
  // for, listing the next folders meanwhile: on a machine of two cores a caller that
  // only slept would leave one of them idle.
  auto await = [&](Node& node) {
    std::unique_lock lock(mutex);
    if (node.state == Node::State::queued) {
      node.state = Node::State::running;
      lock.unlock();
      process(node);
      finish(node);
      return;
    }
    while (node.state != Node::State::done) {
      if (Node* other = take_pending()) {
        lock.unlock();
        process(*other);
        finish(*other);
        lock.lock();
        continue;
      }
      caller_waiting = true;
      caller_wake.wait(lock, [&] {
        return node.state == Node::State::done ||
               (!pending.empty() && ahead < detail::kWalkAheadEntries);
      });
      caller_waiting = false;
    }
  };

  const std::size_t threads = scan_worker_count();
  std::unique_ptr<HelperTeam> team;
  // Ends the helpers (before the nodes they may be working on go) however the walk ends.
  struct Stop {
    std::mutex& mutex;
    std::condition_variable& work_ready;
    std::atomic<bool>& stopping;
    std::unique_ptr<HelperTeam>& team;
    ~Stop() {
      {
        std::lock_guard lock(mutex);
        stopping.store(true);
      }
      work_ready.notify_all();
      team.reset();
    }
  };

  Node top;
  top.path = root;
  {
    Stop stop{mutex, work_ready, stopping, team};
    // Nobody can help before the root is listed, and a root without folders to enter
    // (a leaf of a larger scan, measured on its own) needs no helpers at all.
    await(top);
    if (!top.listed) return true;
    bool folders_waiting = false;
    {
      std::lock_guard lock(mutex);
      folders_waiting = !pending.empty();
    }
    if (threads > 1 && folders_waiting) team = std::make_unique<HelperTeam>(threads - 1, work);
    struct Frame {
      Node* node;
      std::size_t next;
    };
    std::vector<Frame> stack{{&top, 0}};
    while (!stack.empty()) {
      Frame& frame = stack.back();
      Node& node = *frame.node;
      if (frame.next == node.entries.size()) {
        bool room_again = false;
        {
          std::lock_guard lock(mutex);
          room_again = ahead >= detail::kWalkAheadEntries &&
                       ahead - node.entries.size() < detail::kWalkAheadEntries;
          ahead -= node.entries.size();
        }
        // Workers wait on the window only when it was full.
        if (room_again) work_ready.notify_all();
        std::vector<WalkEntry<Out>>().swap(node.entries);
        stack.pop_back();
        continue;
      }
      const std::size_t i = frame.next++;
      if (!visit(node.entries[i])) return false;
      // `frame` is not used past this point: pushing may move the stack.
      if (Node* child = node.children[i].get()) {
        await(*child);
        if (child->listed) stack.push_back({child, 0});
      }
    }
  }
  return true;
}

template <class Out, class Examine, class Visit>
bool walk_tree_parallel(const platform::FileSystem& fs, const std::string& root,
                        const WalkOptions& options, Examine&& examine, Visit&& visit) {
  return walk_tree_parallel<Out>(
      fs, root, options, [](const WalkEntry<Out>&) { return false; },
      std::forward<Examine>(examine), std::forward<Visit>(visit));
}

}  // namespace corvantix
