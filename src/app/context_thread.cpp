/*
 * Runs the build on a thread with a larger stack, waits for it, and turns the outcome into a
 * context, an empty optional or a panic.
 */
#include "app/context_thread.h"

#include <cstdio>

#include "common/panic.h"
#include "platform/thread.h"

namespace corvantix::app {

ContextBuild build_context_on_thread(const std::function<AppContext()>& build) {
  ContextBuild result;
  // The lambda writes to `result` by reference, so the join below must come before any read or
  // return of it. Catching everything keeps an exception from escaping the thread's function.
  auto thread = platform::SizedThread::start("app-context", kContextThreadStack, [&] {
    try {
      result.context = build();
    } catch (...) {
      result.outcome = ContextBuild::Outcome::crashed;
    }
  });
  if (!thread) {
    result.outcome = ContextBuild::Outcome::no_thread;
    return result;
  }
  thread->join();
  return result;
}

std::optional<AppContext> build_context(const std::function<AppContext()>& build) {
  ContextBuild built = build_context_on_thread(build);
  switch (built.outcome) {
    case ContextBuild::Outcome::built:
      return std::move(built.context);
    case ContextBuild::Outcome::crashed:
      std::fprintf(stderr, "%s\n", kContextBuildCrashed);
      return std::nullopt;
    case ContextBuild::Outcome::no_thread:
      break;
  }
  panic(kContextThreadFailure);
}

}  // namespace corvantix::app
