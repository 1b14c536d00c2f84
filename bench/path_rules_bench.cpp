// The path-rule engine against find(1) making the same selection on a generated tree
// of 200,000 files, and the path-rule and discover engines side by side with fd
// (Debian's fdfind) on that tree and on a deeper one of 1,000,000 files. Run on demand:
//   build/<dir>/corvantix_bench --benchmark_filter=PathRules
// Both selections are compared once before timing; a difference fails the benchmark,
// and a tool that is not installed skips its benchmark.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_tree.h"
#include "modules/engine_discover.h"
#include "modules/engine_path_rules.h"
#include "platform/linux/standin.h"
#include "side_by_side.h"

namespace {

namespace fs = std::filesystem;
using namespace corvantix;

constexpr int kSub =
    20;  // per folder of the last level; one of them is "keep", which the rule excludes
constexpr int kFiles = 100;
const char* const kExtensions[] = {".log", ".tmp", ".txt", ".dat"};

// Folders `fan_out` deep (t0/t0/..., each level as wide as its entry), then the kSub
// folders of files.
struct Tree {
  std::string host_root;  // the stand-in root
  std::string host_dir;   // the tree on the host
  std::string windows_dir;
  std::unique_ptr<platform::Context> ctx;
  int files = 0;

  explicit Tree(const std::vector<int>& fan_out) {
    std::string pattern = (fs::temp_directory_path() / "corvantix-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    host_root = pattern;
    host_dir = host_root + "/C/bench/tree";
    windows_dir = "C:\\bench\\tree";
    plant(fs::path(host_dir), fan_out, 0);
    ctx = platform::linux_standin::make_context(host_root);
  }
  ~Tree() {
    std::error_code ec;
    if (!host_root.empty()) fs::remove_all(host_root, ec);
  }

 private:
  void plant(const fs::path& dir, const std::vector<int>& fan_out, std::size_t level) {
    if (level < fan_out.size()) {
      for (int t = 0; t < fan_out[level]; ++t)
        plant(dir / ("t" + std::to_string(t)), fan_out, level + 1);
      return;
    }
    for (int s = 0; s < kSub; ++s) {
      const fs::path sub = dir / (s == 0 ? "keep" : "s" + std::to_string(s));
      fs::create_directories(sub);
      for (int f = 0; f < kFiles; ++f, ++files) {
        std::ofstream(sub / ("f" + std::to_string(f) + kExtensions[files % 4]))
            << std::string(static_cast<std::size_t>(files % 5), 'x');
      }
    }
  }
};

// 200,000 files two levels deep, and 1,000,000 files four levels deep.
const Tree& tree() {
  static Tree t({100});
  return t;
}
const Tree& deep_tree() {
  static Tree t({10, 10, 5});
  return t;
}

// *.log and *.tmp of at least 2 bytes, nothing inside a "keep" folder.
Manifest selection(const Tree& tree) {
  Manifest m;
  m.id = "bench";
  m.name = "Bench";
  PathSpec root;
  root.path = tree.windows_dir;
  m.scan.paths = {root};
  m.scan.include = {"*.log", "*.tmp"};
  m.scan.exclude = {"**/keep/**"};
  m.scan.min_size_bytes = 2;
  return m;
}

// Every file inside a "keep" folder: the discover engine's cache folders here.
Manifest keep_folders(const Tree& tree) {
  Manifest m;
  m.id = "bench";
  m.name = "Bench";
  m.engine = EngineKind::discover;
  DiscoverRule rule;
  rule.roots = {tree.windows_dir};
  rule.cache_names = {"keep"};
  rule.min_size_bytes = 0;
  m.discover = rule;
  return m;
}

std::string find_command(const Tree& tree) {
  return "find '" + tree.host_dir +
         "' -type f \\( -name '*.log' -o -name '*.tmp' \\) ! -path '*/keep/*' -size +1c";
}

// fd with nothing hidden or ignored, links not followed.
std::string fd_command(const Tree& tree) {
  return "fdfind -HI -t f -e log -e tmp -E keep -S +2b . '" + tree.host_dir + "'";
}

std::string fd_keep_command(const Tree& tree) {
  return "fdfind -HI -t f --full-path '/keep/' '" + tree.host_dir + "'";
}

std::vector<std::string> relative_items(const Tree& tree, const ScanResult& result) {
  std::vector<std::string> out;
  const std::string prefix = tree.windows_dir + "\\";
  for (const auto& item : result.items) {
    std::string relative = item.path.substr(prefix.size());
    std::replace(relative.begin(), relative.end(), '\\', '/');
    out.push_back(std::move(relative));
  }
  return out;
}

std::vector<std::string> tool_selection(const Tree& tree, const std::string& command) {
  std::vector<std::string> out;
  const std::string prefix = tree.host_dir + "/";
  for (std::string& path : bench::output_lines(command)) {
    out.push_back(path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path);
  }
  return out;
}

// Compared once per engine, tree and tool; `engine` gives the relative paths it found.
template <class Engine>
bool same_selection(benchmark::State& state, const Tree& tree, const std::string& tool,
                    const std::string& command, Engine&& engine) {
  if (tree.ctx == nullptr) {
    state.SkipWithError("the tree could not be made");
    return false;
  }
  if (!bench::have_tool(tool)) {
    state.SkipWithError((tool + " is not installed").c_str());
    return false;
  }
  static std::map<std::string, bool> verdicts;
  auto it = verdicts.find(command);
  if (it == verdicts.end()) {
    auto a = engine();
    auto b = tool_selection(tree, command);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    it = verdicts.emplace(command, !a.empty() && a == b).first;
  }
  if (!it->second)
    state.SkipWithError(("the engine and " + tool + " select different files").c_str());
  return it->second;
}

bool same_rule_selection(benchmark::State& state, const Tree& tree, const std::string& tool,
                         const std::string& command) {
  return same_selection(state, tree, tool, command, [&] {
    return relative_items(tree, run_json_engine(*tree.ctx, selection(tree)));
  });
}

void BM_PathRulesEngine(benchmark::State& state) {
  if (!same_rule_selection(state, tree(), "find", find_command(tree()))) return;
  const Manifest m = selection(tree());
  std::size_t items = 0;
  for (auto _ : state) {
    const ScanResult result = run_json_engine(*tree().ctx, m);
    items = result.items.size();
    benchmark::DoNotOptimize(items);
  }
  state.counters["files"] = tree().files;
  state.counters["selected"] = static_cast<double>(items);
}

void BM_PathRulesFind(benchmark::State& state) {
  if (!same_rule_selection(state, tree(), "find", find_command(tree()))) return;
  std::size_t items = 0;
  for (auto _ : state) {
    items = tool_selection(tree(), find_command(tree())).size();
    benchmark::DoNotOptimize(items);
  }
  state.counters["files"] = tree().files;
  state.counters["selected"] = static_cast<double>(items);
}

// The path-rule engine and fd, side by side; state.range(0) 0 is the wide tree, 1 the deep one.
void BM_PathRulesVsFd(benchmark::State& state) {
  const Tree& t = state.range(0) == 0 ? tree() : deep_tree();
  if (!same_rule_selection(state, t, "fdfind", fd_command(t))) return;
  const Manifest m = selection(t);
  std::size_t items = 0;
  bench::side_by_side(
      state, [&] { items = run_json_engine(*t.ctx, m).items.size(); },
      [&] { benchmark::DoNotOptimize(tool_selection(t, fd_command(t)).size()); });
  state.counters["files"] = t.files;
  state.counters["selected"] = static_cast<double>(items);
}

void BM_PathRulesDiscoverVsFd(benchmark::State& state) {
  const Tree& t = state.range(0) == 0 ? tree() : deep_tree();
  const Manifest m = keep_folders(t);
  if (!same_selection(state, t, "fdfind", fd_keep_command(t),
                      [&] { return relative_items(t, run_discover_engine(*t.ctx, m)); })) {
    return;
  }
  std::size_t items = 0;
  bench::side_by_side(
      state, [&] { items = run_discover_engine(*t.ctx, m).items.size(); },
      [&] { benchmark::DoNotOptimize(tool_selection(t, fd_keep_command(t)).size()); });
  state.counters["files"] = t.files;
  state.counters["selected"] = static_cast<double>(items);
}

BENCHMARK(BM_PathRulesEngine)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PathRulesFind)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PathRulesVsFd)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);
BENCHMARK(BM_PathRulesDiscoverVsFd)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

}  // namespace
