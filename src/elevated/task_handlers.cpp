/*
 * Looks up a task's handler by its kind string and calls it, turning a missing handler into a
 * failed result.
 */
#include "elevated/task_handlers.h"

namespace corvantix::elevated {

ElevatedResult TaskHandlers::run(const TaskRunContext& run, const ElevatedTask& task) const {
  const std::string kind(task_kind(task));
  auto it = handlers_.find(kind);
  if (it == handlers_.end()) return {false, kind + " is not available in this build"};
  return it->second(run, task);
}

}  // namespace corvantix::elevated
