#include "commands/dispatch.h"

#include <utility>

#include "runtime/runtime.h"

namespace corvantix::commands {

namespace {

// Everything one run of a body needs, owned, so the run can wait in a queue or a job
// after the call that started it has returned.
struct CommandRun {
  Body body;
  std::shared_ptr<AppState> state;  // kept alive for as long as the run exists
  CommandEnv env;
  std::optional<wire::RawValue> args;
  runtime::ReplyHandle reply;

  void operator()() {
    Result<std::string> outcome =
        args ? body(env, wire::Arguments(args->get())) : body(env, wire::Arguments::bytes());
    if (outcome) {
      reply.resolve(std::move(*outcome));
    } else {
      reply.reject(outcome.error());
    }
  }
};

}  // namespace

std::string unknown_command_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

void deliver_invocation(const CommandHandler& handler, CommandInvocation invocation) {
  if (handler && handler(invocation)) return;
  invocation.reply.reject(unknown_command_text(invocation.name));
}

Dispatcher::Dispatcher(const CommandTable& table, std::shared_ptr<AppState> state,
                       runtime::Runtime& runtime, runtime::EventSink events, platform::Context& ctx)
    : table_(table),
      state_(std::move(state)),
      runtime_(runtime),
      events_(std::move(events)),
      ctx_(ctx) {}

bool Dispatcher::dispatch_command(CommandInvocation& invocation) const {
  const CommandSpec* spec = table_.find(invocation.name);
  if (spec == nullptr) return false;
  CommandRun run{spec->body, state_, CommandEnv{*state_, runtime_, events_, ctx_},
                 std::move(invocation.args), std::move(invocation.reply)};
  if (spec->prepare != nullptr) {
    spec->prepare(run.env, run.args ? wire::Arguments(run.args->get()) : wire::Arguments::bytes());
  }
  // The handles are dropped: the run answers through its reply, and a run the runtime
  // discards unstarted answers "reply dropped" as its reply handle goes.
  if (spec->mode == Mode::synchronous) {
    (void)runtime_.post(std::move(run));
  } else {
    (void)runtime_.spawn_job(std::move(run));
  }
  return true;
}

CommandHandler Dispatcher::handler() const {
  return [this](CommandInvocation& invocation) { return dispatch_command(invocation); };
}

}  // namespace corvantix::commands
