// The listing's folder-size walk against find(1), on one generated tree of 200,000
// files. Run on demand:
//   build/<dir>/corvantix_bench --benchmark_filter=AppsSize
// The totals are compared once before timing; a difference fails the benchmark. find's
// sizes are added up here (du would count the folders too).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "apps/installed_listing.h"
#include "platform/linux/standin.h"

namespace {

namespace fs = std::filesystem;
using namespace corvantix;

constexpr int kFolders = 400;
constexpr int kFilesPerFolder = 500;  // 200,000 files, the walk's cap

struct SizeTree {
  std::string host_root;
  std::string host_folder;
  const std::string windows_folder = "C:\\bench\\app";
  std::unique_ptr<platform::Context> ctx;

  SizeTree() {
    std::string pattern = (fs::temp_directory_path() / "corvantix-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    host_root = pattern;
    host_folder = host_root + "/C/bench/app";
    for (int d = 0; d < kFolders; ++d) {
      // Two levels, as an installed program nests its folders.
      const fs::path dir =
          fs::path(host_folder) / ("g" + std::to_string(d % 20)) / ("d" + std::to_string(d));
      fs::create_directories(dir);
      for (int f = 0; f < kFilesPerFolder; ++f) {
        std::ofstream(dir / ("f" + std::to_string(f) + ".bin"), std::ios::binary)
            << std::string(static_cast<std::size_t>((d * 7 + f * 13) % 97), 'x');
      }
    }
    ctx = platform::linux_standin::make_context(host_root);
  }
  ~SizeTree() {
    std::error_code ec;
    if (!host_root.empty()) fs::remove_all(host_root, ec);
  }
};

SizeTree& tree() {
  static SizeTree t;
  return t;
}

std::uint64_t find_total(const std::string& folder) {
  const std::string command = "find '" + folder + "' -type f -printf '%s\\n'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return 0;
  std::uint64_t total = 0;
  char line[64];
  while (std::fgets(line, sizeof line, pipe) != nullptr) total += std::strtoull(line, nullptr, 10);
  ::pclose(pipe);
  return total;
}

bool same_total(benchmark::State& state) {
  if (tree().ctx == nullptr) {
    state.SkipWithError("the tree could not be made");
    return false;
  }
  static const bool same = [] {
    const std::uint64_t walk =
        apps::folder_size(*tree().ctx, tree().windows_folder, apps::kSizeWalkFileCap);
    return walk > 0 && walk == find_total(tree().host_folder);
  }();
  if (!same) state.SkipWithError("the walk and find add up to different totals");
  return same;
}

void BM_AppsSizeWalk(benchmark::State& state) {
  if (!same_total(state)) return;
  std::uint64_t total = 0;
  for (auto _ : state) {
    total = apps::folder_size(*tree().ctx, tree().windows_folder, apps::kSizeWalkFileCap);
    benchmark::DoNotOptimize(total);
  }
  state.counters["files"] = kFolders * kFilesPerFolder;
  state.counters["bytes"] = static_cast<double>(total);
}

void BM_AppsSizeFind(benchmark::State& state) {
  if (!same_total(state)) return;
  std::uint64_t total = 0;
  for (auto _ : state) {
    total = find_total(tree().host_folder);
    benchmark::DoNotOptimize(total);
  }
  state.counters["files"] = kFolders * kFilesPerFolder;
  state.counters["bytes"] = static_cast<double>(total);
}

BENCHMARK(BM_AppsSizeWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AppsSizeFind)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
