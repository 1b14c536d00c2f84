// The duplicates engine against jdupes and rmlint, and the content engine against
// grep -P, each pair on the same generated tree; then side by side (each ratio printed):
// the duplicates engine with jdupes and rmlint on that set and on a larger one (20,000
// files, about 2 GB, most sizes shared by files that differ), and the content engine
// with ripgrep (rg -l) on 2,000 and on 20,000 text files. Run on demand:
//   build/<dir>/corvantix_bench --benchmark_filter=Engines
// Each pair's results are compared once before timing; a difference fails the benchmark,
// and a tool that is not installed skips its benchmark.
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

#include "modules/engine_content.h"
#include "modules/engine_duplicates.h"
#include "platform/linux/standin.h"
#include "side_by_side.h"
#include "wire/json.h"

namespace {

namespace fs = std::filesystem;
using namespace corvantix;

constexpr int kDupDirs = 30;
constexpr int kDupFiles = 100;  // per folder
constexpr int kDupGroups = 60;
constexpr std::uint64_t kMinSize = 4096;  // groups with g % 6 == 0 fall below it
constexpr int kTextDirs = 20;
constexpr int kTextFiles = 100;  // per folder; the content engine stops at 5000 files
const char* const kPattern = "token-[0-9]{4}\\b";
constexpr int kLargeDupFiles = 20'000;
constexpr int kLargeDupGroups = 3'000;   // two copies each
constexpr int kLargeNearCopies = 2'000;  // a group's content with its last byte changed
constexpr int kLargeTextFiles = 20'000;

using Groups = std::set<std::vector<std::string>>;
using Paths = std::set<std::string>;

std::string group_content(int g) {
  const std::size_t size = g % 6 == 0 ? 200 : 5000 + static_cast<std::size_t>(g) * 37;
  std::string s = "group " + std::to_string(g) + "\n";
  for (std::size_t i = 0; s.size() < size; ++i)
    s.push_back(static_cast<char>('a' + (i * (g + 7)) % 26));
  return s;
}

// Every unique file has the same size, so the engine has to look inside them.
std::string unique_content(int n) {
  std::string s = "unique " + std::to_string(n) + "\n";
  s.resize(8191, 'u');
  s += std::to_string(n % 10);
  return s;
}

std::string text_content(int n) {
  std::string s;
  for (int line = 0; line < 40; ++line)
    s += "line " + std::to_string(line) + " of file " + std::to_string(n) + " says nothing much\n";
  if (n % 3 == 0) s += "found token-" + std::to_string(1000 + n % 9000) + " here\n";
  if (n % 7 == 0) s += "near miss token-12345\n";  // five digits: no word boundary after four
  return s;
}

// A stand-in root with a set of files for the duplicates engine and one of text files,
// removed with the object; `host_root` stays empty when it cannot be made.
struct BenchRoot {
  std::string host_root;
  std::string host_dups, windows_dups;
  std::string host_text, windows_text;
  std::unique_ptr<platform::Context> ctx;

  BenchRoot() {
    std::string pattern = (fs::temp_directory_path() / "corvantix-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    host_root = pattern;
    host_dups = host_root + "/C/bench/dups";
    windows_dups = "C:\\bench\\dups";
    host_text = host_root + "/C/bench/text";
    windows_text = "C:\\bench\\text";
  }
  ~BenchRoot() {
    std::error_code ec;
    if (!host_root.empty()) fs::remove_all(host_root, ec);
  }
};

struct Tree : BenchRoot {
  Tree() {
    if (host_root.empty()) return;
    for (int d = 0; d < kDupDirs; ++d) {
      const fs::path dir = fs::path(host_dups) / ("d" + std::to_string(d));
      fs::create_directories(dir);
      for (int f = 0; f < kDupFiles; ++f) {
        const int n = d * kDupFiles + f;
        std::ofstream(dir / ("f" + std::to_string(f) + ".bin"), std::ios::binary)
            << (n % 10 == 0 ? group_content((n / 10) % kDupGroups) : unique_content(n));
      }
    }
    for (int d = 0; d < kTextDirs; ++d) {
      const fs::path dir = fs::path(host_text) / ("t" + std::to_string(d));
      fs::create_directories(dir);
      for (int f = 0; f < kTextFiles; ++f)
        std::ofstream(dir / ("f" + std::to_string(f) + ".txt")) << text_content(d * kTextFiles + f);
    }
    ctx = platform::linux_standin::make_context(host_root);
  }
};

const Tree& tree() {
  static Tree t;
  return t;
}

bool have_tool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string relative_windows(const std::string& path, const std::string& root) {
  std::string r = path.substr(std::min(path.size(), root.size() + 1));
  std::replace(r.begin(), r.end(), '\\', '/');
  return r;
}

// The tool's output: one path a line, a blank line between groups.
std::vector<std::vector<std::string>> run_listing(const std::string& command,
                                                  const std::string& root) {
  std::vector<std::vector<std::string>> out(1);
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  const std::string prefix = root + "/";
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string path(line);
    if (!path.empty() && path.back() == '\n') path.pop_back();
    if (path.rfind(prefix, 0) == 0) {
      out.back().push_back(path.substr(prefix.size()));
    } else if (path.empty() && !out.back().empty()) {
      out.emplace_back();
    }
  }
  ::pclose(pipe);
  if (out.back().empty()) out.pop_back();
  return out;
}

Groups sorted_groups(std::vector<std::vector<std::string>> groups) {
  Groups out;
  for (auto& g : groups) {
    std::sort(g.begin(), g.end());
    out.insert(std::move(g));
  }
  return out;
}

Manifest duplicates_manifest() {
  Manifest m;
  m.id = "bench";
  m.name = "Bench";
  m.engine = EngineKind::duplicates;
  DuplicatesRule rule;
  rule.paths = {tree().windows_dups};
  rule.min_size_bytes = kMinSize;
  m.duplicates = rule;
  return m;
}

// The groups of copies the engine found below `windows_root`, keepers included.
Groups engine_groups(const ScanResult& result, const std::string& windows_root) {
  std::map<std::string, std::vector<std::string>> by_group;
  std::map<std::string, std::string> keepers;
  for (const auto& item : result.items) {
    by_group[item.group].push_back(relative_windows(item.path, windows_root));
    keepers[item.group] = item.meta.get()["keeper"].get<std::string>();
  }
  std::vector<std::vector<std::string>> groups;
  for (auto& [name, members] : by_group) {
    members.push_back(relative_windows(keepers[name], windows_root));
    groups.push_back(std::move(members));
  }
  return sorted_groups(std::move(groups));
}

std::string jdupes_command() {
  return "jdupes -q -r -X size+=:" + std::to_string(kMinSize) + " '" + tree().host_dups +
         "' 2>/dev/null";
}

std::string rmlint_command() {
  return "rmlint -T df --size " + std::to_string(kMinSize) + " -o fdupes:stdout '" +
         tree().host_dups + "' 2>/dev/null";
}

std::string grep_command() {
  return std::string("grep -rlP '") + kPattern + "' '" + tree().host_text + "'";
}

// Compared once per tool; the engine's answer must be non-empty and equal.
bool same_groups(benchmark::State& state, const std::string& tool) {
  if (tree().ctx == nullptr) {
    state.SkipWithError("the tree could not be made");
    return false;
  }
  if (!have_tool(tool)) {
    state.SkipWithError((tool + " is not installed").c_str());
    return false;
  }
  static const Groups engine =
      engine_groups(run_duplicates_engine(*tree().ctx, duplicates_manifest()), tree().windows_dups);
  static std::map<std::string, bool> verdicts;
  auto it = verdicts.find(tool);
  if (it == verdicts.end()) {
    const std::string command = tool == "jdupes" ? jdupes_command() : rmlint_command();
    const Groups other = sorted_groups(run_listing(command, tree().host_dups));
    it = verdicts.emplace(tool, !engine.empty() && engine == other).first;
  }
  if (!it->second)
    state.SkipWithError(("the engine and " + tool + " find different groups").c_str());
  return it->second;
}

void BM_EnginesDuplicates(benchmark::State& state) {
  if (!same_groups(state, "jdupes")) return;
  const Manifest m = duplicates_manifest();
  std::size_t items = 0;
  for (auto _ : state) {
    items = run_duplicates_engine(*tree().ctx, m).items.size();
    benchmark::DoNotOptimize(items);
  }
  state.counters["files"] = kDupDirs * kDupFiles;
  state.counters["copies"] = static_cast<double>(items);
}

void run_tool(benchmark::State& state, const std::string& tool, const std::string& command) {
  if (!same_groups(state, tool)) return;
  std::size_t groups = 0;
  for (auto _ : state) {
    groups = run_listing(command, tree().host_dups).size();
    benchmark::DoNotOptimize(groups);
  }
  state.counters["files"] = kDupDirs * kDupFiles;
  state.counters["groups"] = static_cast<double>(groups);
}

void BM_EnginesDuplicatesJdupes(benchmark::State& state) {
  run_tool(state, "jdupes", jdupes_command());
}

void BM_EnginesDuplicatesRmlint(benchmark::State& state) {
  run_tool(state, "rmlint", rmlint_command());
}

Manifest content_manifest() {
  Manifest m;
  m.id = "bench";
  m.name = "Bench";
  m.engine = EngineKind::content;
  ContentRule rule;
  rule.paths = {tree().windows_text};
  rule.pattern = kPattern;
  m.content = rule;
  return m;
}

Paths engine_matches() {
  Paths out;
  for (const auto& item : run_content_engine(*tree().ctx, content_manifest()).items)
    out.insert(relative_windows(item.path, tree().windows_text));
  return out;
}

Paths grep_matches() {
  Paths out;
  for (auto& group : run_listing(grep_command(), tree().host_text))
    for (auto& path : group) out.insert(std::move(path));
  return out;
}

bool same_matches(benchmark::State& state) {
  if (tree().ctx == nullptr) {
    state.SkipWithError("the tree could not be made");
    return false;
  }
  if (!have_tool("grep")) {
    state.SkipWithError("grep is not installed");
    return false;
  }
  static const bool same = [] {
    const Paths a = engine_matches();
    return !a.empty() && a == grep_matches();
  }();
  if (!same) state.SkipWithError("the engine and grep match different files");
  return same;
}

void BM_EnginesContent(benchmark::State& state) {
  if (!same_matches(state)) return;
  const Manifest m = content_manifest();
  std::size_t items = 0;
  for (auto _ : state) {
    items = run_content_engine(*tree().ctx, m).items.size();
    benchmark::DoNotOptimize(items);
  }
  state.counters["files"] = kTextDirs * kTextFiles;
  state.counters["matched"] = static_cast<double>(items);
}

void BM_EnginesContentGrep(benchmark::State& state) {
  if (!same_matches(state)) return;
  std::size_t items = 0;
  for (auto _ : state) {
    items = grep_matches().size();
    benchmark::DoNotOptimize(items);
  }
  state.counters["files"] = kTextDirs * kTextFiles;
  state.counters["matched"] = static_cast<double>(items);
}

BENCHMARK(BM_EnginesDuplicates)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EnginesDuplicatesJdupes)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EnginesDuplicatesRmlint)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EnginesContent)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EnginesContentGrep)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Pseudo-random bytes from `seed`: content that no two seeds share.
std::string noise(std::uint64_t seed, std::size_t size) {
  std::string out(size, '\0');
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    out[i] = static_cast<char>(x >> 56);
  }
  return out;
}

// The larger sets, made when a benchmark first needs them.
struct LargeSets : BenchRoot {
  LargeSets() {
    if (host_root.empty()) return;
    // 1,500 sizes from 40 to 160 KB: every size is shared by about thirteen files.
    auto size_of = [](int n) { return 40'000 + static_cast<std::size_t>((n * 7919) % 1500) * 80; };
    for (int n = 0; n < kLargeDupFiles; ++n) {
      const fs::path dir = fs::path(host_dups) / ("d" + std::to_string(n / 200));
      if (n % 200 == 0) fs::create_directories(dir);
      std::string content;
      if (n < 2 * kLargeDupGroups) {
        const int group = n / 2;
        content = noise(static_cast<std::uint64_t>(group), size_of(group));
      } else if (n < 2 * kLargeDupGroups + kLargeNearCopies) {
        const int group = n - 2 * kLargeDupGroups;
        content = noise(static_cast<std::uint64_t>(group), size_of(group));
        content.back() = static_cast<char>(content.back() ^ 1);
      } else {
        content = noise(1'000'000 + static_cast<std::uint64_t>(n), size_of(n));
      }
      std::ofstream(dir / ("f" + std::to_string(n) + ".bin"), std::ios::binary) << content;
    }
    for (int n = 0; n < kLargeTextFiles; ++n) {
      const fs::path dir = fs::path(host_text) / ("t" + std::to_string(n / 100));
      if (n % 100 == 0) fs::create_directories(dir);
      std::ofstream(dir / ("f" + std::to_string(n) + ".txt")) << text_content(n);
    }
    ctx = platform::linux_standin::make_context(host_root);
  }
};

const LargeSets& large() {
  static LargeSets sets;
  return sets;
}

struct DupSet {
  const platform::Context* ctx;
  std::string host, windows;
  std::uint64_t min_size;
  int files;
};

// state.range(0) 0: the 3,000 files above; 1: the 20,000 larger ones.
DupSet dup_set(std::int64_t which) {
  if (which == 0) {
    return {tree().ctx.get(), tree().host_dups, tree().windows_dups, kMinSize,
            kDupDirs * kDupFiles};
  }
  return {large().ctx.get(), large().host_dups, large().windows_dups, 1, kLargeDupFiles};
}

Manifest dup_manifest(const DupSet& set) {
  Manifest m = duplicates_manifest();
  m.duplicates->paths = {set.windows};
  m.duplicates->min_size_bytes = set.min_size;
  return m;
}

std::string dup_command(const DupSet& set, const std::string& tool) {
  if (tool == "jdupes") {
    return "jdupes -q -r -X size+=:" + std::to_string(set.min_size) + " '" + set.host +
           "' 2>/dev/null";
  }
  return "rmlint -T df --size " + std::to_string(set.min_size) + " -o fdupes:stdout '" + set.host +
         "' 2>/dev/null";
}

void dup_side_by_side(benchmark::State& state, const std::string& tool) {
  const DupSet set = dup_set(state.range(0));
  if (set.ctx == nullptr) {
    state.SkipWithError("the set could not be made");
    return;
  }
  if (!have_tool(tool)) {
    state.SkipWithError((tool + " is not installed").c_str());
    return;
  }
  const std::string command = dup_command(set, tool);
  static std::map<std::string, bool> verdicts;
  auto it = verdicts.find(command);
  if (it == verdicts.end()) {
    const Groups engine =
        engine_groups(run_duplicates_engine(*set.ctx, dup_manifest(set)), set.windows);
    it = verdicts
             .emplace(command,
                      !engine.empty() && engine == sorted_groups(run_listing(command, set.host)))
             .first;
  }
  if (!it->second) {
    state.SkipWithError(("the engine and " + tool + " find different groups").c_str());
    return;
  }
  const Manifest m = dup_manifest(set);
  std::size_t items = 0;
  bench::side_by_side(
      state, [&] { items = run_duplicates_engine(*set.ctx, m).items.size(); },
      [&] { benchmark::DoNotOptimize(run_listing(command, set.host).size()); });
  state.counters["files"] = set.files;
  state.counters["copies"] = static_cast<double>(items);
}

void BM_EnginesDuplicatesVsJdupes(benchmark::State& state) { dup_side_by_side(state, "jdupes"); }
void BM_EnginesDuplicatesVsRmlint(benchmark::State& state) { dup_side_by_side(state, "rmlint"); }

// state.range(0) 0: the 2,000 text files above; 1: the 20,000 ones.
void BM_EnginesContentVsRipgrep(benchmark::State& state) {
  const bool big = state.range(0) == 1;
  const platform::Context* ctx = big ? large().ctx.get() : tree().ctx.get();
  const std::string host = big ? large().host_text : tree().host_text;
  const std::string windows = big ? large().windows_text : tree().windows_text;
  if (ctx == nullptr) {
    state.SkipWithError("the set could not be made");
    return;
  }
  if (!have_tool("rg")) {
    state.SkipWithError("rg is not installed");
    return;
  }
  Manifest m = content_manifest();
  m.content->paths = {windows};
  m.content->max_files = kLargeTextFiles;
  const std::string command = std::string("rg -l -uu '") + kPattern + "' '" + host + "'";
  auto engine_paths = [&] {
    Paths out;
    for (const auto& item : run_content_engine(*ctx, m).items)
      out.insert(relative_windows(item.path, windows));
    return out;
  };
  auto tool_paths = [&] {
    Paths out;
    for (auto& group : run_listing(command, host))
      for (auto& path : group) out.insert(std::move(path));
    return out;
  };
  static std::map<bool, bool> verdicts;
  auto it = verdicts.find(big);
  if (it == verdicts.end()) {
    const Paths a = engine_paths();
    it = verdicts.emplace(big, !a.empty() && a == tool_paths()).first;
  }
  if (!it->second) {
    state.SkipWithError("the engine and rg match different files");
    return;
  }
  std::size_t items = 0;
  bench::side_by_side(
      state, [&] { items = run_content_engine(*ctx, m).items.size(); },
      [&] { benchmark::DoNotOptimize(tool_paths().size()); });
  state.counters["files"] = big ? kLargeTextFiles : kTextDirs * kTextFiles;
  state.counters["matched"] = static_cast<double>(items);
}

BENCHMARK(BM_EnginesDuplicatesVsJdupes)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_EnginesDuplicatesVsRmlint)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_EnginesContentVsRipgrep)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
