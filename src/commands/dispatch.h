#pragma once
// The one entry of the command interface. The shell's bridge hands every call of the
// page to a command handler; `Dispatcher::dispatch_command` is the window's handler.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command.h"
#include "commands/command_table.h"
#include "runtime/event_sink.h"
#include "runtime/reply_handle.h"
#include "wire/raw_value.h"

namespace corvantix::commands {

// One call of the page, as the bridge delivers it.
struct CommandInvocation {
  std::string name;
  // The JSON arguments; empty for a raw byte payload, which no command accepts.
  std::optional<wire::RawValue> args;
  runtime::ReplyHandle reply;
};

// Whether the handler took the call. A handler that answers false leaves the
// invocation untouched, its reply still pending, for the bridge to reject.
using CommandHandler = std::function<bool(CommandInvocation& invocation)>;

// The bridge's own answer to a name no handler knows: "Command " + name + " not found".
std::string unknown_command_text(std::string_view name);

// What the bridge does with one call: offers it to `handler` and rejects it as an
// unknown command when the handler does not take it.
void deliver_invocation(const CommandHandler& handler, CommandInvocation invocation);

class Dispatcher {
 public:
  // `table`, `runtime` and `ctx` must outlive the dispatcher and every job it starts.
  Dispatcher(const CommandTable& table, std::shared_ptr<AppState> state, runtime::Runtime& runtime,
             runtime::EventSink events, platform::Context& ctx);

  // False for a name that is not in the table (nothing runs). Otherwise takes the
  // invocation and returns at once: a synchronous command is queued on the serial
  // command thread, a background one starts as a job that owns the arguments. Either
  // replies exactly once, with the body's JSON text or its error text.
  bool dispatch_command(CommandInvocation& invocation) const;

  // The dispatcher as the shell's command handler.
  CommandHandler handler() const;

 private:
  const CommandTable& table_;
  std::shared_ptr<AppState> state_;
  runtime::Runtime& runtime_;
  runtime::EventSink events_;
  platform::Context& ctx_;
};

}  // namespace corvantix::commands
