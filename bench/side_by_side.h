#pragma once
// An engine and a peer tool timed alternately in one benchmark, so that both meet the
// same machine load: each one's median time and the ratio engine / tool are reported as
// counters ("engine_ms", "tool_ms", "ratio"). Register with ->UseManualTime().
#include <benchmark/benchmark.h>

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

template <class Engine, class Tool>
void side_by_side(benchmark::State& state, Engine&& engine, Tool&& tool) {
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::vector<double> engine_ms;
  std::vector<double> tool_ms;
  for (auto _ : state) {
    const auto a = Clock::now();
    engine();
    const auto b = Clock::now();
    tool();
    const auto c = Clock::now();
    engine_ms.push_back(ms(b - a));
    tool_ms.push_back(ms(c - b));
    state.SetIterationTime(std::chrono::duration<double>(c - a).count());
  }
  const double e = median_of(engine_ms);
  const double t = median_of(tool_ms);
  state.counters["engine_ms"] = e;
  state.counters["tool_ms"] = t;
  state.counters["ratio"] = t > 0 ? e / t : 0;
}

}  // namespace corvantix::bench
