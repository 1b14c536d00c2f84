/*
 * Runs schtasks.exe through the context's process port and takes the program for tasks from a
 * shell identity. One scheduler borrows that identity from its caller; the other creates and owns
 * one, then forwards both calls to an inner scheduler of the first kind.
 */
#include "platform/task_scheduler.h"

#include "platform/context.h"

namespace corvantix::platform {

namespace {

class SchtasksScheduler final : public TaskScheduler {
 public:
  // Both arguments are kept as references, so a temporary passed here would dangle after
  // construction.
  SchtasksScheduler(const Context& ctx, const ShellIdentity& identity)
      : ctx_(ctx), identity_(identity) {}

  Result<std::string> task_program() const override { return identity_.current_executable(); }

  Result<ProcessOutput> run_schtasks(const std::vector<std::string>& args) const override {
    ProcessSpec spec;
    spec.program = ctx_.processes->system_program("schtasks.exe");
    spec.args = args;
    spec.working_dir = ctx_.env->get("SystemRoot").value_or("C:\\Windows");
    return ctx_.processes->run(spec);
  }

 private:
  const Context& ctx_;
  const ShellIdentity& identity_;
};

// Owns the shell identity it reads the executable from.
class SystemScheduler final : public TaskScheduler {
 public:
  explicit SystemScheduler(const Context& ctx)
      : identity_(make_system_shell_identity()), inner_(ctx, *identity_) {}
  Result<std::string> task_program() const override { return inner_.task_program(); }
  Result<ProcessOutput> run_schtasks(const std::vector<std::string>& args) const override {
    return inner_.run_schtasks(args);
  }

 private:
  // Must stay declared before inner_, which holds a reference to the object owned here: members
  // are built in this order and destroyed in reverse.
  std::unique_ptr<ShellIdentity> identity_;
  SchtasksScheduler inner_;
};

}  // namespace

std::unique_ptr<TaskScheduler> make_task_scheduler(const Context& ctx,
                                                   const ShellIdentity& identity) {
  return std::make_unique<SchtasksScheduler>(ctx, identity);
}

std::unique_ptr<TaskScheduler> make_system_task_scheduler(const Context& ctx) {
  return std::make_unique<SystemScheduler>(ctx);
}

}  // namespace corvantix::platform
