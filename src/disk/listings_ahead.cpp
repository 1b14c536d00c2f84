#include "disk/listings_ahead.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#include "core/winpath.h"
#include "modules/scan_workers.h"

namespace corvantix::disk {

namespace {

// Entries listed and not yet dropped beyond which the workers wait for the search: bounds
// what a fast listing of a huge tree holds.
constexpr std::size_t kAheadEntries = 65536;

}  // namespace

struct ListingsAhead::Folder {
  enum class Stage { queued, running, done };
  std::string path;
  std::uint32_t depth = 0;
  // The entry indices from the root down to this folder: folders compare in the search's
  // order by these, so the workers list first what the search reaches first.
  std::vector<std::uint32_t> place;
  Stage stage = Stage::queued;
  bool wanted = true;
  std::optional<Result<std::vector<platform::DirEntry>>> listing;
  std::vector<std::shared_ptr<Folder>> children;  // one per entry, null where not entered
  std::size_t counted = 0;                        // this listing's part of `ahead`
};

struct ListingsAhead::State {
  const platform::FileSystem& fs;
  Enter enter;
  std::mutex mutex;
  std::condition_variable changed;
  // A heap, the folder earliest in the search's order on top. Holding a folder here or
  // on a worker keeps it alive after the search dropped it.
  std::vector<std::shared_ptr<Folder>> pending;
  std::size_t ahead = 0;
  bool stopping = false;
  std::shared_ptr<Folder> top;
  std::unique_ptr<HelperTeam> team;

  static bool later(const std::shared_ptr<Folder>& a, const std::shared_ptr<Folder>& b) {
    return a->place > b->place;
  }

  // Lists one folder, outside the lock: only the one who moved it to `running` touches it.
  void process(Folder& folder) {
    auto listed = fs.list_dir_kinds(folder.path);
    if (listed) {
      folder.children.resize(listed->size());
      for (std::size_t i = 0; i < listed->size(); ++i) {
        const platform::DirEntry& entry = (*listed)[i];
        if (!enter(entry, folder.depth)) continue;
        auto child = std::make_shared<Folder>();
        child->path = winpath::join(folder.path, entry.name);
        child->depth = folder.depth + 1;
        child->place = folder.place;
        child->place.push_back(static_cast<std::uint32_t>(i));
        folder.children[i] = std::move(child);
      }
    }
    folder.listing.emplace(std::move(listed));
  }

  void finish(Folder& folder) {
    std::lock_guard lock(mutex);
    folder.stage = Folder::Stage::done;
    if (!folder.wanted) {
      folder.listing.reset();
      folder.children.clear();
    } else {
      // The root's listing lasts the whole search, so it holds nobody back.
      const bool counts = &folder != top.get() && *folder.listing;
      folder.counted = counts ? (*folder.listing)->size() : 0;
      ahead += folder.counted;
      for (const auto& child : folder.children) {
        if (!child) continue;
        pending.push_back(child);
        std::push_heap(pending.begin(), pending.end(), later);
      }
    }
    changed.notify_all();
  }

  void work() {
    for (;;) {
      std::shared_ptr<Folder> folder;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopping || (!pending.empty() && ahead < kAheadEntries); });
        if (stopping) return;
        std::pop_heap(pending.begin(), pending.end(), later);
        folder = std::move(pending.back());
        pending.pop_back();
        if (folder->stage != Folder::Stage::queued || !folder->wanted) continue;
        folder->stage = Folder::Stage::running;
      }
      process(*folder);
      finish(*folder);
    }
  }

  void drop_locked(Folder& folder) {
    folder.wanted = false;
    if (folder.stage != Folder::Stage::done) return;  // its worker discards it
    ahead -= folder.counted;
    folder.counted = 0;
    folder.listing.reset();
    for (const auto& child : folder.children) {
      if (child) drop_locked(*child);
    }
    folder.children.clear();
  }
};

ListingsAhead::ListingsAhead(const platform::FileSystem& fs, const std::string& root, Enter enter)
    : state_(new State{fs, std::move(enter), {}, {}, {}, 0, false, {}, {}}) {
  state_->top = std::make_shared<Folder>();
  state_->top->path = root;
  const std::size_t threads = scan_worker_count();
  if (threads > 1) {
    state_->team =
        std::make_unique<HelperTeam>(threads - 1, [state = state_.get()] { state->work(); });
  }
}

ListingsAhead::~ListingsAhead() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->changed.notify_all();
  state_->team.reset();
}

ListingsAhead::Folder& ListingsAhead::root() { return *state_->top; }

const std::string& ListingsAhead::path(const Folder& folder) const { return folder.path; }

const Result<std::vector<platform::DirEntry>>& ListingsAhead::listing(Folder& folder) {
  {
    std::unique_lock lock(state_->mutex);
    if (folder.stage == Folder::Stage::queued) {
      folder.stage = Folder::Stage::running;
    } else {
      state_->changed.wait(lock, [&] { return folder.stage == Folder::Stage::done; });
      return *folder.listing;
    }
  }
  state_->process(folder);
  state_->finish(folder);
  return *folder.listing;
}

ListingsAhead::Folder* ListingsAhead::child(Folder& folder, std::size_t index) {
  return index < folder.children.size() ? folder.children[index].get() : nullptr;
}

void ListingsAhead::drop(Folder& folder) {
  {
    std::lock_guard lock(state_->mutex);
    state_->drop_locked(folder);
  }
  state_->changed.notify_all();
}

}  // namespace corvantix::disk
