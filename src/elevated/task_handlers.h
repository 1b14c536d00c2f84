#pragma once
// The worker's table of task handlers: the feature that owns a kind of task registers how
// the worker runs it (after the worker's own checks passed). A kind whose owner has not
// registered a handler answers ok false with "<kind> is not available in this build".
//
//   handlers.on<RemovePnpDevice>([](const TaskRunContext& run, const RemovePnpDevice& t) {
//     return remove_device_with_pnputil(run.ctx, t.instance_id);
//   });
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "elevated/task_files.h"
#include "platform/context.h"

namespace corvantix::elevated {

// What a handler may use besides its task.
struct TaskRunContext {
  const platform::Context& ctx;
  std::string task_file;  // the task file being run (its folder is the caller's temp folder)
};

class TaskHandlers {
 public:
  using Handler = std::function<ElevatedResult(const TaskRunContext&, const ElevatedTask&)>;

  // Registers (or replaces) the handler of the kind `Kind`.
  template <class Kind>
  void on(std::function<ElevatedResult(const TaskRunContext&, const Kind&)> handler) {
    handlers_[std::string(Kind::kind)] = [handler = std::move(handler)](const TaskRunContext& run,
                                                                        const ElevatedTask& task) {
      return handler(run, std::get<Kind>(task));
    };
  }

  bool has(std::string_view kind) const { return handlers_.count(std::string(kind)) > 0; }

  // The task's handler, or the "not available in this build" answer.
  ElevatedResult run(const TaskRunContext& run, const ElevatedTask& task) const;

 private:
  std::map<std::string, Handler> handlers_;
};

}  // namespace corvantix::elevated
