// The treemap against du and gdu on one generated tree of 200,000 files (du -s
// --apparent-size; gdu non-interactive, without progress, apparent sizes), each alone and
// side by side (the ratio printed). Run on demand:
//   build/linux/corvantix_bench --benchmark_filter=Treemap
// Before timing, the treemap's per-child sums are checked against what find lists per
// child, and each tool's answer against find's files plus folders (both tools count a
// folder's own apparent size, the treemap only files); a difference fails the
// benchmark, and a tool that is not installed skips its benchmark.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_tree.h"
#include "cpu_time.h"
#include "disk/treemap.h"
#include "side_by_side.h"

namespace {

namespace fs = std::filesystem;
using namespace corvantix;

// Each benchmark passes through checked() before its loop; the first call plants the tree by way
// of tree() and holds scan() against find_sums(). Verdicts are kept in statics, so benchmarks that
// share a tool share its check. In the timed loops scan() walks the tree in this process by its
// Windows path, while du_total() and gdu_children() run a tool on the host path and parse what it
// prints. Nothing writes to the tree after planting, so all of them measure the same sizes.
constexpr int kChildren = 20;
constexpr int kOuter = 10;
constexpr int kInner = 10;
constexpr int kFiles = 100;  // per inner folder: 20 * 10 * 10 * 100 = 200,000 files
constexpr std::uint64_t kTopN = 1'000;

using Sums = std::map<std::string, std::uint64_t>;

// When no root could be made the constructor leaves before open(), and checked() recognises that
// case by the null ctx.
struct TreemapTree : bench::StandInTree {
  TreemapTree() : StandInTree("corvantix-treemap-bench") {
    if (host_root.empty()) return;
    std::string content(900, 'x');
    int n = 0;
    for (int c = 0; c < kChildren; ++c) {
      for (int o = 0; o < kOuter; ++o) {
        for (int i = 0; i < kInner; ++i) {
          const fs::path dir = fs::path(host_dir) / ("child" + std::to_string(c)) /
                               ("o" + std::to_string(o)) / ("i" + std::to_string(i));
          fs::create_directories(dir);
          for (int f = 0; f < kFiles; ++f, ++n) {
            // The size runs from 0 to 899, so the 900 bytes of `content` are enough for every
            // file. The first file of child0 is empty (n = 0); the first of child1 has n = 10,000,
            // and 370,011 % 900 gives 111 bytes.
            std::ofstream(dir / ("f" + std::to_string(f)), std::ios::binary)
                .write(content.data(), (n * 37 + c * 11) % 900);
          }
        }
      }
    }
    open();
  }
};

// Planting happens inside the first call, so a benchmark must go through checked() before its
// loop, or its first iteration would time the making of 200,000 files.
const TreemapTree& tree() {
  static TreemapTree t;
  return t;
}

// A failed scan becomes an empty result, which cannot match find's 20 children, so checked()
// reports it as a difference.
disk::TreemapResult scan() {
  const disk::TreemapRun run{*tree().ctx->fs, {}, {}};
  auto result = disk::scan_treemap(run, tree().windows_dir, kTopN);
  return result ? *result : disk::TreemapResult{};
}

// find's apparent sizes by first component below the tree ("" for the tree itself).
Sums find_sums(const std::string& type) {
  Sums out;
  for (const std::string& line : bench::output_lines("find '" + tree().host_dir + "' -type " +
                                                     type + " -printf '%s %P\\n'")) {
    // A line "512 child3/o1/i2/f7" adds 512 to "child3". With type "d" the tree's own line has
    // nothing after its space and goes to the key "". Only the first space splits, so a name may
    // hold spaces.
    const std::size_t space = line.find(' ');
    const std::string relative = line.substr(space + 1);
    out[relative.substr(0, relative.find('/'))] += std::stoull(line.substr(0, space));
  }
  return out;
}

std::uint64_t total_of(const Sums& sums) {
  std::uint64_t total = 0;
  for (const auto& [name, size] : sums) total += size;
  return total;
}

std::uint64_t du_total() {
  const auto lines =
      bench::output_lines("du -s --apparent-size --block-size=1 '" + tree().host_dir + "'");
  // stoull stops at the tab between du's number and the path. Any other number of lines gives 0,
  // which does not equal the expected total.
  return lines.size() == 1 ? std::stoull(lines[0]) : 0;
}

Sums gdu_children() {
  Sums out;
  for (const std::string& line : bench::output_lines("gdu -n -p -a --no-prefix -c -m 1 '" +
                                                     tree().host_dir + "' 2>/dev/null")) {
    const std::size_t start = line.find_first_not_of(' ');
    const std::size_t space = line.find(' ', start);
    // In "   1024 /child3" start is 3 and space is 7, giving the size 1024 and, without its slash,
    // the name "child3". A blank line leaves start at npos, and the search for `space` from there
    // finds nothing either, so it is skipped here.
    if (start == std::string::npos || space == std::string::npos) continue;
    std::string name = line.substr(space + 1);
    if (name.starts_with('/')) name.erase(0, 1);
    out[name] = std::stoull(line.substr(start, space - start));
  }
  return out;
}

// Files plus folders per child, as both tools count them.
Sums files_and_folders() {
  Sums out = find_sums("f");
  // Only this pass brings in the key "", the tree's own folder: du's total includes it, and the
  // comparison with gdu takes it out.
  for (const auto& [name, size] : find_sums("d")) out[name] += size;
  return out;
}

// On false the reason is already set on `state` and the caller must return without entering its
// loop. An empty `tool` asks for the treemap's own check alone, so BM_Treemap needs neither du nor
// gdu.
bool checked(benchmark::State& state, const std::string& tool) {
  if (tree().ctx == nullptr) {
    state.SkipWithError("the tree could not be made");
    return false;
  }
  static const bool treemap_ok = [] {
    Sums mine;
    const disk::TreemapResult result = scan();
    for (const disk::TreemapNode& node : result.children) mine[node.name] = node.size_bytes;
    Sums files = find_sums("f");
    // The count of children is tested as well, since an empty scan and an empty find listing would
    // otherwise compare equal.
    return files.size() == kChildren && mine == files && result.total_size == total_of(files);
  }();
  if (!treemap_ok) {
    state.SkipWithError("the treemap's per-child sums differ from find's");
    return false;
  }
  if (tool.empty()) return true;
  if (!bench::have_tool(tool)) {
    state.SkipWithError((tool + " is not installed").c_str());
    return false;
  }
  // One verdict per tool, kept for the whole run: BM_TreemapVsDu and BM_TreemapDu share one check
  // of du. A disagreement is kept too and is not tried again.
  static std::map<std::string, bool> verdicts;
  auto it = verdicts.find(tool);
  if (it == verdicts.end()) {
    Sums want = files_and_folders();
    bool same = false;
    // du -s yields a single number, so only totals can be compared; gdu lists the children, so
    // names and sizes must both match.
    if (tool == "du") {
      same = du_total() == total_of(want);
    } else {
      want.erase("");  // the tree's own folder is no child
      same = gdu_children() == want;
    }
    it = verdicts.emplace(tool, same).first;
  }
  // Set on every call, not only when the verdict is made, because each benchmark has its own
  // `state` to mark.
  if (!it->second) state.SkipWithError(("the treemap and " + tool + " disagree").c_str());
  return it->second;
}

void BM_Treemap(benchmark::State& state) {
  if (!checked(state, "")) return;
  std::uint64_t total = 0;
  for (auto _ : state) {
    total = scan().total_size;
    benchmark::DoNotOptimize(total);
  }
  state.counters["files"] = kChildren * kOuter * kInner * kFiles;
}

void BM_TreemapDu(benchmark::State& state) {
  if (!checked(state, "du")) return;
  // The time covers starting du, its walk and the parsing of its output.
  for (auto _ : state) benchmark::DoNotOptimize(du_total());
  state.counters["files"] = kChildren * kOuter * kInner * kFiles;
}

void BM_TreemapGdu(benchmark::State& state) {
  if (!checked(state, "gdu")) return;
  for (auto _ : state) benchmark::DoNotOptimize(gdu_children().size());
  state.counters["files"] = kChildren * kOuter * kInner * kFiles;
}

void BM_TreemapVsDu(benchmark::State& state) {
  if (!checked(state, "du")) return;
  bench::side_by_side_with_cpu(
      state, [] { benchmark::DoNotOptimize(scan().total_size); },
      [] { benchmark::DoNotOptimize(du_total()); });
  state.counters["files"] = kChildren * kOuter * kInner * kFiles;
}

void BM_TreemapVsGdu(benchmark::State& state) {
  if (!checked(state, "gdu")) return;
  bench::side_by_side_with_cpu(
      state, [] { benchmark::DoNotOptimize(scan().total_size); },
      [] { benchmark::DoNotOptimize(gdu_children().size()); });
  state.counters["files"] = kChildren * kOuter * kInner * kFiles;
}

}  // namespace

// Benchmarks run in the order registered here, so the first one selected pays for planting and
// checking, before its timed loop.
BENCHMARK(BM_TreemapVsDu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_TreemapVsGdu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_Treemap)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TreemapDu)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TreemapGdu)->Unit(benchmark::kMillisecond)->Iterations(3);
