#include "settings/powershell_allowed.h"

#include <atomic>

namespace corvantix::settings {

namespace {
// Each reader only needs the current value, so no ordering with other memory.
std::atomic<bool> g_allowed{true};
}  // namespace

bool powershell_allowed() { return g_allowed.load(std::memory_order_relaxed); }

void set_powershell_allowed(bool allowed) { g_allowed.store(allowed, std::memory_order_relaxed); }

}  // namespace corvantix::settings
