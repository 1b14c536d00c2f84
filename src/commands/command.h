#pragma once
// One row of the command table and what its body receives. A body decodes its own
// arguments (wire/args.h), does its work and returns the encoded JSON result or the
// error text the page's promise rejects with. Synchronous bodies run on the serial
// command thread; background bodies run in a job of their own and hand blocking work
// to `env.runtime.spawn_blocking(...)`, deciding themselves how a failed job answers.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "runtime/cancel_flag.h"
#include "runtime/event_sink.h"
#include "wire/args.h"

namespace corvantix {
struct AppState;
namespace platform {
struct Context;
}
namespace runtime {
class Runtime;
}  // namespace runtime
}  // namespace corvantix

namespace corvantix::commands {

enum class Mode { synchronous, background };

// What the shell supplies beside the JSON arguments; the page never sends these. Every
// referenced object outlives the commands (a background job keeps `state` alive itself).
struct CommandEnv {
  AppState& state;
  runtime::Runtime& runtime;
  runtime::EventSink events;
  platform::Context& ctx;
  // The flag a row's `prepare` installed for this run, where the row has one.
  std::optional<runtime::CancelFlag> cancel = std::nullopt;
};

using Body = Result<std::string> (*)(CommandEnv& env, const wire::Arguments& args);

// Runs where the request is dispatched, before a background row's job exists, so what
// it sets up (a fresh cancel flag in its slot) is in place for every request that
// arrives after this one, a cancel sent right behind the start included.
using Prepare = void (*)(CommandEnv& env, const wire::Arguments& args);

// Each area hands its rows to the table through `std::vector<CommandSpec>
// <area>_commands()`. Names are literals: the table refers to them, it does not copy.
struct CommandSpec {
  std::string_view name;
  Mode mode;
  Body body;
  Prepare prepare = nullptr;
};

}  // namespace corvantix::commands
