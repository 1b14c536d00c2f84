// The empty-folder search against `find -type d -empty` on one generated tree of
// 200,000 files whose empty folders are all leaves (each one's parent holds files), so
// both must list the same folders; that is checked once before timing, and a
// difference fails the benchmark. Each alone, then side by side (the ratio printed). Run
// on demand:
//   build/linux/corvantix_bench --benchmark_filter=EmptyFolders
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "bench_tree.h"
#include "cpu_time.h"
#include "disk/empty_folders.h"
#include "side_by_side.h"

namespace {

namespace fs = std::filesystem;
using namespace corvantix;

constexpr int kChildren = 20;
constexpr int kOuter = 10;
constexpr int kInner = 10;
constexpr int kFiles = 100;  // per inner folder: 200,000 files

struct EmptyFoldersTree : bench::StandInTree {
  EmptyFoldersTree() : StandInTree("corvantix-empty-folders-bench") {
    if (host_root.empty()) return;
    for (int c = 0; c < kChildren; ++c) {
      for (int o = 0; o < kOuter; ++o) {
        const fs::path outer =
            fs::path(host_dir) / ("child" + std::to_string(c)) / ("o" + std::to_string(o));
        for (int i = 0; i < kInner; ++i) {
          const fs::path dir = outer / ("i" + std::to_string(i));
          fs::create_directories(dir);
          for (int f = 0; f < kFiles; ++f) std::ofstream(dir / ("f" + std::to_string(f))) << f;
          // Every third inner folder holds an empty leaf.
          if ((c + o + i) % 3 == 0) fs::create_directories(dir / "empty");
        }
        std::ofstream(outer / "note.txt") << o;
        if (o % 2 == 0) fs::create_directories(outer / ("Leaf" + std::to_string(o)));
      }
    }
    open();
  }
};

const EmptyFoldersTree& tree() {
  static EmptyFoldersTree t;
  return t;
}

std::vector<std::string> search() {
  std::vector<std::string> out;
  const std::string prefix = tree().windows_dir + "\\";
  for (const disk::EmptyFolder& f :
       disk::collect_empty_folders(*tree().ctx->fs, tree().windows_dir, {}).folders) {
    std::string p = f.path.substr(prefix.size());
    std::replace(p.begin(), p.end(), '\\', '/');
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<std::string> find_empty() {
  return bench::output_lines("find '" + tree().host_dir +
                             "' -mindepth 1 -type d -empty -printf '%P\\n'");
}

bool same_lists(benchmark::State& state) {
  if (tree().ctx == nullptr) {
    state.SkipWithError("the tree could not be made");
    return false;
  }
  static const bool same = [] {
    std::vector<std::string> mine = search(), theirs = find_empty();
    std::sort(mine.begin(), mine.end());
    std::sort(theirs.begin(), theirs.end());
    return !mine.empty() && mine == theirs;
  }();
  if (!same) state.SkipWithError("the search and find list different folders");
  return same;
}

void BM_EmptyFolders(benchmark::State& state) {
  if (!same_lists(state)) return;
  std::size_t found = 0;
  for (auto _ : state) {
    found = search().size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["files"] = kChildren * kOuter * kInner * kFiles;
  state.counters["empty"] = static_cast<double>(found);
}

void BM_EmptyFoldersFind(benchmark::State& state) {
  if (!same_lists(state)) return;
  std::size_t found = 0;
  for (auto _ : state) {
    found = find_empty().size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["files"] = kChildren * kOuter * kInner * kFiles;
  state.counters["empty"] = static_cast<double>(found);
}

void BM_EmptyFoldersVsFind(benchmark::State& state) {
  if (!same_lists(state)) return;
  bench::side_by_side_with_cpu(
      state, [] { benchmark::DoNotOptimize(search().size()); },
      [] { benchmark::DoNotOptimize(find_empty().size()); });
  state.counters["files"] = kChildren * kOuter * kInner * kFiles;
}

}  // namespace

BENCHMARK(BM_EmptyFoldersVsFind)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_EmptyFolders)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EmptyFoldersFind)->Unit(benchmark::kMillisecond)->Iterations(3);
