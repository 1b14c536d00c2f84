#pragma once
// The crash-test harness: a child program that writes stores in numbered rounds (and
// prints each round's number once it is done) is started again and again and killed
// at a random moment each time; after every kill a check sees the stores with the last
// round the child confirmed. Every store must then read as that round or the next one.
// A killed child may have begun its next round, so the following child starts one
// round later: round numbers only grow, and never mean two different writes.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/process.h"

namespace corvantix::testing {

struct CrashRounds {
  int kills = 15;
  std::uint32_t seed = 1;
  // Each child is killed after it confirmed 0 .. this many rounds, plus a random delay.
  int max_rounds_per_child = 2;
  int max_delay_us = 3000;
};

// What the children confirmed so far: every round, the last one (0: none yet), and the
// highest round a child may have begun (a store may hold any round from `last` to it).
struct Confirmed {
  std::vector<std::uint64_t> rounds;
  std::uint64_t last = 0;
  std::uint64_t begun = 0;
};

// `spec_for(first)` makes the command line of a child that starts at round `first`;
// `check(confirmed)` runs after each kill. Fails the test when a child cannot start,
// ends by itself or stays silent for a minute.
void run_crash_rounds(const platform::ProcessLauncher& launcher, const CrashRounds& options,
                      const std::function<platform::ProcessSpec(std::uint64_t first)>& spec_for,
                      const std::function<void(const Confirmed& confirmed)>& check);

}  // namespace corvantix::testing
