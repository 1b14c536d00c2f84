// The duplicate finder against jdupes and rmlint on one generated tree of 100,000 files
// (same minimum size, links not followed, hidden files left out, hard links not
// reported; rmlint hashing with SHA-256 on one thread), each alone and side by side with
// each tool (the ratio printed). Run on demand:
//   build/linux/corvantix_bench --benchmark_filter=DuplicateFinder
// Each tool's groups are compared with the finder's once before timing; a difference
// fails the benchmark, and a tool that is not installed skips its benchmark.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cpu_time.h"
#include "duplicates/finder.h"
#include "platform/linux/standin.h"
#include "side_by_side.h"

namespace {

namespace fs = std::filesystem;
using namespace corvantix;

constexpr int kDirs = 100;
constexpr int kFilesPerDir = 1000;
constexpr int kGroups = 2000;
constexpr std::uint64_t kMinSize = 1024;

using Groups = std::set<std::vector<std::string>>;

// Every tenth file is a copy of one of kGroups contents; the others share one size and
// differ only in their last byte, so every stage has work.
std::string content_of(int n) {
  if (n % 10 == 0) {
    const int g = (n / 10) % kGroups;
    std::string s = "group " + std::to_string(g) + "\n";
    s.resize(1500 + static_cast<std::size_t>(g % 50) * 97, static_cast<char>('a' + g % 26));
    return s;
  }
  std::string s = "unique\n";
  s.resize(4095, 'u');
  s += std::to_string(n);
  return s;
}

struct Tree {
  std::string host_root, host_dir, windows_dir;
  std::unique_ptr<platform::Context> ctx;

  Tree() {
    std::string pattern = (fs::temp_directory_path() / "corvantix-finder-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    host_root = pattern;
    host_dir = host_root + "/C/tree";
    windows_dir = "C:\\tree";
    for (int d = 0; d < kDirs; ++d) {
      const fs::path dir = fs::path(host_dir) / ("d" + std::to_string(d));
      fs::create_directories(dir);
      for (int f = 0; f < kFilesPerDir; ++f) {
        std::ofstream(dir / ("f" + std::to_string(f) + ".bin"), std::ios::binary)
            << content_of(d * kFilesPerDir + f);
      }
      // Left out by all three: a hidden copy and a link to a copy.
      std::ofstream(dir / ".hidden.bin", std::ios::binary) << content_of(0);
      std::error_code ec;
      fs::create_symlink(dir / "f0.bin", dir / "link.bin", ec);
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

bool have_tool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

duplicates::ScanOptions options() {
  duplicates::ScanOptions o;
  o.roots = {tree().windows_dir};
  o.min_size_bytes = kMinSize;
  o.max_files = 1'000'000;
  return o;
}

// A group's paths below the tree, hard links dropped (the tools report one of them).
Groups finder_groups() {
  Groups out;
  const std::string prefix = tree().windows_dir + "\\";
  for (const auto& g : duplicates::find_duplicates(*tree().ctx, options()).groups) {
    std::vector<std::string> paths;
    for (const auto& f : g.files) {
      std::string p = f.path.substr(prefix.size());
      std::replace(p.begin(), p.end(), '\\', '/');
      paths.push_back(p);
    }
    std::sort(paths.begin(), paths.end());
    out.insert(paths);
  }
  return out;
}

// The tool's fdupes-style output: one path a line, a blank line between groups.
Groups run_listing(const std::string& command) {
  Groups out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  const std::string prefix = tree().host_dir + "/";
  std::vector<std::string> group;
  auto close_group = [&] {
    std::sort(group.begin(), group.end());
    if (!group.empty()) out.insert(group);
    group.clear();
  };
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string path(line);
    if (!path.empty() && path.back() == '\n') path.pop_back();
    if (path.rfind(prefix, 0) == 0) {
      group.push_back(path.substr(prefix.size()));
    } else if (path.empty()) {
      close_group();
    }
  }
  close_group();
  ::pclose(pipe);
  return out;
}

std::string command_of(const std::string& tool) {
  const std::string dir = "'" + tree().host_dir + "'";
  if (tool == "jdupes") {
    return "jdupes -q -r -A -X size+=:" + std::to_string(kMinSize) + " " + dir + " 2>/dev/null";
  }
  return "rmlint -T df --size " + std::to_string(kMinSize) +
         " -a sha256 -t 1 -F -L -o fdupes:stdout " + dir + " 2>/dev/null";
}

bool same_groups(benchmark::State& state, const std::string& tool) {
  if (tree().ctx == nullptr) {
    state.SkipWithError("the tree could not be made");
    return false;
  }
  if (!have_tool(tool)) {
    state.SkipWithError((tool + " is not installed").c_str());
    return false;
  }
  static const Groups finder = finder_groups();
  static std::map<std::string, bool> verdicts;
  auto it = verdicts.find(tool);
  if (it == verdicts.end()) {
    const Groups other = run_listing(command_of(tool));
    it = verdicts.emplace(tool, !finder.empty() && finder == other).first;
  }
  if (!it->second)
    state.SkipWithError(("the finder and " + tool + " find different groups").c_str());
  return it->second;
}

void BM_DuplicateFinder(benchmark::State& state) {
  if (!same_groups(state, "jdupes")) return;
  const duplicates::ScanOptions o = options();
  std::size_t groups = 0;
  for (auto _ : state) {
    groups = duplicates::find_duplicates(*tree().ctx, o).groups.size();
    benchmark::DoNotOptimize(groups);
  }
  state.counters["files"] = kDirs * kFilesPerDir;
  state.counters["groups"] = static_cast<double>(groups);
}

void run_tool(benchmark::State& state, const std::string& tool) {
  if (!same_groups(state, tool)) return;
  const std::string command = command_of(tool);
  std::size_t groups = 0;
  for (auto _ : state) {
    groups = run_listing(command).size();
    benchmark::DoNotOptimize(groups);
  }
  state.counters["files"] = kDirs * kFilesPerDir;
  state.counters["groups"] = static_cast<double>(groups);
}

void BM_DuplicateFinderJdupes(benchmark::State& state) { run_tool(state, "jdupes"); }
void BM_DuplicateFinderRmlint(benchmark::State& state) { run_tool(state, "rmlint"); }

void side_by_side_with(benchmark::State& state, const std::string& tool) {
  if (!same_groups(state, tool)) return;
  const duplicates::ScanOptions o = options();
  const std::string command = command_of(tool);
  bench::side_by_side_with_cpu(
      state,
      [&] { benchmark::DoNotOptimize(duplicates::find_duplicates(*tree().ctx, o).groups.size()); },
      [&] { benchmark::DoNotOptimize(run_listing(command).size()); });
  state.counters["files"] = kDirs * kFilesPerDir;
}

void BM_DuplicateFinderVsJdupes(benchmark::State& state) { side_by_side_with(state, "jdupes"); }
void BM_DuplicateFinderVsRmlint(benchmark::State& state) { side_by_side_with(state, "rmlint"); }

}  // namespace

BENCHMARK(BM_DuplicateFinder)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DuplicateFinderJdupes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DuplicateFinderRmlint)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DuplicateFinderVsJdupes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_DuplicateFinderVsRmlint)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
