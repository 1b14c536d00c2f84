// The stand-in Recycle Bin over many removals in a row, as a clean of a large Temp folder
// makes them: 10,000 and 50,000 files recycled one by one into a bin that starts empty
// and grows with every item. The per-item time ("per_item_us") stays the same at both
// sizes when a recycle costs the same whatever the bin holds. Pinned to one core. Run
// on demand:
//   build/linux/corvantix_bench --benchmark_filter=RecycleBin
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_tree.h"
#include "platform/recycle_bin.h"

namespace {

namespace fs = std::filesystem;
using namespace corvantix;

void BM_RecycleBin(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  bench::StandInTree tree("corvantix-recycle-bench");
  if (tree.host_root.empty()) {
    state.SkipWithError("the stand-in root could not be made");
    return;
  }
  tree.open();
  const std::unique_ptr<platform::RecycleBin> bin = platform::make_recycle_bin(*tree.ctx);
  double per_item_us = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < count; ++i) {
      std::ofstream(fs::path(tree.host_dir) / ("f" + std::to_string(i) + ".tmp")) << i;
    }
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < count; ++i) {
      if (!bin->recycle(tree.windows_dir + "\\f" + std::to_string(i) + ".tmp")) {
        state.SkipWithError("a recycle failed");
        return;
      }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    per_item_us = took.count() * 1e6 / static_cast<double>(count);
    fs::remove_all(fs::path(tree.host_root) / "C" / "$Recycle.Bin");
  }
  state.counters["items"] = static_cast<double>(count);
  state.counters["per_item_us"] = per_item_us;
}

}  // namespace

BENCHMARK(BM_RecycleBin)
    ->Arg(10'000)
    ->Arg(50'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
