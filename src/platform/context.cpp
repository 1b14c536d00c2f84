/*
 * Holds the current set of ports in one atomic pointer: the real set is built on first use, and a
 * ScopedContext swaps in its own and later puts back what it found, so nested scopes must end in
 * reverse order.
 */
#include "platform/context.h"

#include <atomic>
#include <mutex>

namespace corvantix::platform {

namespace {
std::atomic<Context*> g_current{nullptr};
std::once_flag g_once;
std::unique_ptr<Context> g_system;
}  // namespace

Context& system_context() {
  if (Context* c = g_current.load(std::memory_order_acquire)) return *c;
  std::call_once(g_once, [] {
    g_system = make_system_context();
    Context* expected = nullptr;
    // Fills only an empty slot, so a replacement installed meanwhile stays.
    g_current.compare_exchange_strong(expected, g_system.get());
  });
  return *g_current.load(std::memory_order_acquire);
}

ScopedContext::ScopedContext(std::unique_ptr<Context> replacement)
    : current_(std::move(replacement)), previous_(g_current.load()) {
  g_current.store(current_.get(), std::memory_order_release);
}

ScopedContext::~ScopedContext() { g_current.store(previous_, std::memory_order_release); }

}  // namespace corvantix::platform
