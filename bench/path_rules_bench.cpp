// The path-rule engine against find(1) making the same selection on a generated tree
// of 200,000 files. Run on demand:
//   build/<dir>/corvantix_bench --benchmark_filter=PathRules
// Both selections are compared once before timing; a difference fails the benchmark.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "modules/engine_path_rules.h"
#include "platform/linux/standin.h"

namespace {

namespace fs = std::filesystem;
using namespace corvantix;

constexpr int kTop = 100;
constexpr int kSub = 20;  // one of them is "keep", which the rule excludes
constexpr int kFiles = 100;
const char* const kExtensions[] = {".log", ".tmp", ".txt", ".dat"};

struct Tree {
  std::string host_root;  // the stand-in root
  std::string host_dir;   // the tree on the host
  std::string windows_dir;
  std::unique_ptr<platform::Context> ctx;

  Tree() {
    std::string pattern = (fs::temp_directory_path() / "corvantix-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    host_root = pattern;
    host_dir = host_root + "/C/bench/tree";
    windows_dir = "C:\\bench\\tree";
    for (int t = 0; t < kTop; ++t) {
      for (int s = 0; s < kSub; ++s) {
        const std::string sub = s == 0 ? "keep" : "s" + std::to_string(s);
        const fs::path dir = fs::path(host_dir) / ("t" + std::to_string(t)) / sub;
        fs::create_directories(dir);
        for (int f = 0; f < kFiles; ++f) {
          const int n = (t * kSub + s) * kFiles + f;
          std::ofstream(dir / ("f" + std::to_string(f) + kExtensions[n % 4]))
              << std::string(static_cast<std::size_t>(n % 5), 'x');
        }
      }
    }
    ctx = platform::linux_standin::make_context(host_root);
  }
  ~Tree() {
    std::error_code ec;
    if (!host_root.empty()) fs::remove_all(host_root, ec);
  }
};

const Tree& tree() {
  static Tree t;
  return t;
}

// *.log and *.tmp of at least 2 bytes, nothing inside a "keep" folder.
Manifest selection() {
  Manifest m;
  m.id = "bench";
  m.name = "Bench";
  PathSpec root;
  root.path = tree().windows_dir;
  m.scan.paths = {root};
  m.scan.include = {"*.log", "*.tmp"};
  m.scan.exclude = {"**/keep/**"};
  m.scan.min_size_bytes = 2;
  return m;
}

std::string find_command() {
  return "find '" + tree().host_dir +
         "' -type f \\( -name '*.log' -o -name '*.tmp' \\) ! -path '*/keep/*' -size +1c";
}

std::vector<std::string> engine_selection() {
  std::vector<std::string> out;
  const std::string prefix = tree().windows_dir + "\\";
  for (const auto& item : run_json_engine(*tree().ctx, selection()).items) {
    std::string relative = item.path.substr(prefix.size());
    std::replace(relative.begin(), relative.end(), '\\', '/');
    out.push_back(std::move(relative));
  }
  return out;
}

std::vector<std::string> find_selection() {
  std::vector<std::string> out;
  FILE* pipe = ::popen(find_command().c_str(), "r");
  if (pipe == nullptr) return out;
  const std::string prefix = tree().host_dir + "/";
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string path(line);
    if (!path.empty() && path.back() == '\n') path.pop_back();
    out.push_back(path.substr(prefix.size()));
  }
  ::pclose(pipe);
  return out;
}

bool same_selection(benchmark::State& state) {
  if (tree().ctx == nullptr) {
    state.SkipWithError("the tree could not be made");
    return false;
  }
  static const bool same = [] {
    auto a = engine_selection();
    auto b = find_selection();
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return !a.empty() && a == b;
  }();
  if (!same) state.SkipWithError("the engine and find select different files");
  return same;
}

void BM_PathRulesEngine(benchmark::State& state) {
  if (!same_selection(state)) return;
  const Manifest m = selection();
  std::size_t items = 0;
  for (auto _ : state) {
    const ScanResult result = run_json_engine(*tree().ctx, m);
    items = result.items.size();
    benchmark::DoNotOptimize(items);
  }
  state.counters["files"] = kTop * kSub * kFiles;
  state.counters["selected"] = static_cast<double>(items);
}

void BM_PathRulesFind(benchmark::State& state) {
  if (!same_selection(state)) return;
  std::size_t items = 0;
  for (auto _ : state) {
    items = find_selection().size();
    benchmark::DoNotOptimize(items);
  }
  state.counters["files"] = kTop * kSub * kFiles;
  state.counters["selected"] = static_cast<double>(items);
}

BENCHMARK(BM_PathRulesEngine)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PathRulesFind)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
