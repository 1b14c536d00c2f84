#pragma once
// An engine and a peer tool timed alternately in one benchmark, so that both meet the
// same machine load: each one's median time and the ratio engine / tool are reported as
// counters ("engine_ms", "tool_ms", "ratio"), and beside them the median CPU time each
// spent ("engine_cpu_ms": this process's threads; "tool_cpu_ms": the tool's processes,
// user and system), which a busy machine disturbs less than the wall time. Register
// with ->UseManualTime().
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace corvantix::bench {

inline double median_of(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// User and system CPU time so far, in milliseconds, of this process (`who`
// RUSAGE_SELF) or of its ended and waited-for children (RUSAGE_CHILDREN).
inline double cpu_ms(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

template <class Engine, class Tool>
void side_by_side(benchmark::State& state, Engine&& engine, Tool&& tool) {
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::vector<double> engine_ms, tool_ms, engine_cpu, tool_cpu;
  for (auto _ : state) {
    const double self_a = cpu_ms(RUSAGE_SELF);
    const auto a = Clock::now();
    engine();
    const auto b = Clock::now();
    const double self_b = cpu_ms(RUSAGE_SELF);
    const double children_b = cpu_ms(RUSAGE_CHILDREN);
    tool();
    const auto c = Clock::now();
    engine_ms.push_back(ms(b - a));
    tool_ms.push_back(ms(c - b));
    engine_cpu.push_back(self_b - self_a);
    tool_cpu.push_back(cpu_ms(RUSAGE_CHILDREN) - children_b);
    state.SetIterationTime(std::chrono::duration<double>(c - a).count());
  }
  const double e = median_of(engine_ms);
  const double t = median_of(tool_ms);
  state.counters["engine_ms"] = e;
  state.counters["tool_ms"] = t;
  state.counters["ratio"] = t > 0 ? e / t : 0;
  state.counters["engine_cpu_ms"] = median_of(engine_cpu);
  state.counters["tool_cpu_ms"] = median_of(tool_cpu);
}

}  // namespace corvantix::bench
