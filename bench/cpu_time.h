#pragma once
// CPU time beside the wall time of a side-by-side benchmark, which a loaded machine
// leaves far more stable: this process's threads for the engine, the waited-for child
// processes for a peer tool run through a pipe. Both as milliseconds since some start.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "side_by_side.h"

namespace corvantix::bench {

inline double cpu_ms_of(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

inline double own_cpu_ms() { return cpu_ms_of(RUSAGE_SELF); }
inline double children_cpu_ms() { return cpu_ms_of(RUSAGE_CHILDREN); }

// Adds the CPU time `run` takes, by the clock `now`, to `total`.
template <class Now, class Run>
void add_cpu(double& total, Now&& now, Run&& run) {
  const double start = now();
  run();
  total += now() - start;
}

// side_by_side, with each one's mean CPU time per run as counters too ("engine_cpu_ms",
// "tool_cpu_ms") and their ratio ("cpu_ratio").
template <class Engine, class Tool>
void side_by_side_with_cpu(benchmark::State& state, Engine&& engine, Tool&& tool) {
  double engine_cpu = 0;
  double tool_cpu = 0;
  int runs = 0;
  side_by_side(
      state, [&] { add_cpu(engine_cpu, own_cpu_ms, engine); },
      [&] {
        add_cpu(tool_cpu, children_cpu_ms, tool);
        ++runs;
      });
  if (runs == 0) return;
  state.counters["engine_cpu_ms"] = engine_cpu / runs;
  state.counters["tool_cpu_ms"] = tool_cpu / runs;
  state.counters["cpu_ratio"] = tool_cpu > 0 ? engine_cpu / tool_cpu : 0;
}

}  // namespace corvantix::bench
