#pragma once
// The cancel table of running tool children (maintenance tasks, package upgrades): a
// process-wide map from the run's id to what a cancel needs to stop it.
//
// The rule every user keeps:
//   - a run inserts its entry when its child has started (or, for a run through the
//     elevated worker, before the worker is launched); an insert under an id that is
//     present replaces that entry, so a cancel reaches only the newest run;
//   - a run removes whatever is stored under its id when it ends, on every path
//     (ToolTableSlot does it), so whichever of two runs of one id ends first clears the
//     id and a cancel of the other then answers false;
//   - the lock is held only to insert, look up or remove; never while a child runs, a
//     file is written or a tree is killed.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace corvantix::maintenance {

// One running child, shared by its run and the table.
struct ToolProcessEntry {
  ToolProcessEntry(std::shared_ptr<platform::ChildProcess> child_process, bool through_worker)
      : pid(child_process ? child_process->pid() : 0),
        elevated(through_worker),
        child(std::move(child_process)) {}

  // In-process: the child's id. Through the worker: 0 until the launcher reports the
  // worker's id.
  std::atomic<std::uint32_t> pid;
  // Set only by the cancel command.
  std::atomic<bool> cancelled{false};
  // The run goes through the elevated worker: a cancel writes the flag file instead.
  const bool elevated;
  // The in-process child itself: its tree kill cannot reach a process that reused the id.
  const std::shared_ptr<platform::ChildProcess> child;
};

class ToolCancelTable {
 public:
  void insert(std::string id, std::shared_ptr<ToolProcessEntry> entry);
  std::shared_ptr<ToolProcessEntry> find(std::string_view id) const;
  void remove(std::string_view id);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<ToolProcessEntry>, std::less<>> entries_;
};

// Inserts on construction; removes the id once, at release() or when it goes.
class ToolTableSlot {
 public:
  ToolTableSlot(ToolCancelTable& table, std::string id, std::shared_ptr<ToolProcessEntry> entry);
  ~ToolTableSlot() { release(); }
  ToolTableSlot(const ToolTableSlot&) = delete;
  ToolTableSlot& operator=(const ToolTableSlot&) = delete;
  void release();

 private:
  ToolCancelTable& table_;
  std::string id_;
  bool held_ = true;
};

using MaintenanceProcessEntry = ToolProcessEntry;
using MaintenanceCancelTable = ToolCancelTable;

// The process's table of running maintenance tasks.
MaintenanceCancelTable& maintenance_cancel_table();

}  // namespace corvantix::maintenance
