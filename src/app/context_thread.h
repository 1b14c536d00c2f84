#pragma once
// Building the application context on a thread of its own with an 8 MiB stack, which
// the build needs and the main thread may not have.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "app/app_context.h"

namespace corvantix::app {

inline constexpr std::size_t kContextThreadStack = 0x800000;

// When the thread cannot be created the start ends as a crash with this message.
inline constexpr const char* kContextThreadFailure = "unable to create thread with 8MiB stack";
// Written to standard error when the build crashed.
inline constexpr const char* kContextBuildCrashed =
    "the generated application context crashed during creation";

struct ContextBuild {
  enum class Outcome { built, crashed, no_thread };
  Outcome outcome = Outcome::built;
  std::optional<AppContext> context;  // when built
};

// Runs `build` on the context thread and waits for it. A crash of the build (an
// exception that escapes it) is caught there and reported as `crashed`.
ContextBuild build_context_on_thread(const std::function<AppContext()>& build);

// What both shell modes do. Empty when the build crashed: its message is then on
// standard error and the start ends with the crash exit code. A thread that cannot be
// created ends the start as a crash (panic) with kContextThreadFailure.
std::optional<AppContext> build_context(const std::function<AppContext()>& build);

}  // namespace corvantix::app
