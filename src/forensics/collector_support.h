#pragma once
// What several collectors share: the registry a registry collector reads (the one it was
// made with, or the system's, opened for each run) and the duration of a run on the
// monotonic clock.
#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/registry.h"

namespace corvantix::forensics {

using RegistryHandle = std::shared_ptr<const platform::Registry>;

inline RegistryHandle registry_or_system(const RegistryHandle& fixed) {
  return fixed ? fixed : RegistryHandle(platform::make_system_registry());
}

using RunStart = std::chrono::steady_clock::time_point;

inline RunStart run_start() { return std::chrono::steady_clock::now(); }

inline std::uint64_t elapsed_ms(RunStart started) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - started)
                                        .count());
}

}  // namespace corvantix::forensics
