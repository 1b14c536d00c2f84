#pragma once
// The crash-test harness: a child program that writes stores in numbered rounds (and
// prints each round's number once it is done) is started again and again and killed
// at a random moment each time; after every kill a check sees the stores with the last
// round the child confirmed. Every store must then read as that round or the next one.
#include <cstdint>
#include <functional>

#include "platform/process.h"

namespace corvantix::testing {

struct CrashRounds {
  int kills = 25;
  std::uint32_t seed = 1;
  // Each child is killed after it confirmed 0 .. this many rounds, plus a random delay.
  int max_rounds_per_child = 2;
  int max_delay_us = 3000;
};

// `spec_for(first)` makes the command line of a child that starts at round `first`;
// `check(confirmed)` runs after each kill (0: no round confirmed yet). Fails the test
// when a child cannot start, ends by itself or stays silent for a minute.
void run_crash_rounds(const platform::ProcessLauncher& launcher, const CrashRounds& options,
                      const std::function<platform::ProcessSpec(std::uint64_t first)>& spec_for,
                      const std::function<void(std::uint64_t confirmed)>& check);

}  // namespace corvantix::testing
