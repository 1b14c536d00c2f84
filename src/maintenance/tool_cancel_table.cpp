/*
 * Keeps running children by id under one mutex, and lookups share ownership, so an entry outlives
 * its removal while a cancel still uses it.
 */
#include "maintenance/tool_cancel_table.h"

namespace corvantix::maintenance {

void ToolCancelTable::insert(std::string id, std::shared_ptr<ToolProcessEntry> entry) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(std::move(id), std::move(entry));
}

std::shared_ptr<ToolProcessEntry> ToolCancelTable::find(std::string_view id) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : it->second;
}

void ToolCancelTable::remove(std::string_view id) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it != entries_.end()) entries_.erase(it);
}

ToolTableSlot::ToolTableSlot(ToolCancelTable& table, std::string id,
                             std::shared_ptr<ToolProcessEntry> entry)
    : table_(table), id_(std::move(id)) {
  table_.insert(id_, std::move(entry));
}

void ToolTableSlot::release() {
  // The destructor calls this again after an explicit release; without the check, that second call
  // could remove a newer run's entry under the same id.
  if (!held_) return;
  held_ = false;
  table_.remove(id_);
}

MaintenanceCancelTable& maintenance_cancel_table() {
  static MaintenanceCancelTable table;
  return table;
}

}  // namespace corvantix::maintenance
