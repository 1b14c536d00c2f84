// The shortcut collector over 10000 builder shortcuts in one Recent folder, beside
// Debian's lnkinfo reading a sample of the same files one process each. Run on demand:
//   build/<dir>/corvantix_bench --benchmark_filter=ShellLink
// Both report "per_file" (seconds per file). lnkinfo's time includes starting its process, which is
// how it is used; a missing lnkinfo skips its benchmark.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "forensics/page_sink.h"
#include "forensics/shell_link_builder.h"
#include "forensics/shell_link_collector.h"
#include "platform/linux/standin.h"

namespace {

namespace fs = std::filesystem;
using namespace corvantix;

constexpr int kShortcuts = 10000;
constexpr int kLnkinfoSample = 300;

struct RecentFolder {
  std::string host_root;
  std::string host_recent;
  std::unique_ptr<platform::Context> ctx;

  RecentFolder() {
    std::string pattern = (fs::temp_directory_path() / "corvantix-lnk-bench-XXXXXX").string();
    // mkdtemp fills in the X's inside `pattern` itself, so afterwards the string holds the path of
    // the new folder.
    if (::mkdtemp(pattern.data()) == nullptr) return;
    host_root = pattern;
    host_recent = host_root + "/C/Roaming/Microsoft/Windows/Recent";
    fs::create_directories(host_recent);
    testing::ShellLinkSpec spec = testing::full_link_spec();
    for (int i = 0; i < kShortcuts; ++i) {
      spec.name = "Document " + std::to_string(i);
      spec.link_info->base_path_unicode =
          "C:\\Users\\ann\\Documents\\file_" + std::to_string(i) + ".docx";
      // The name, the target path and this time all take i, so no two shortcuts have the same
      // content.
      spec.write = testing::filetime_of(1'700'000'000 + i);
      std::ofstream(host_recent + "/file_" + std::to_string(i) + ".docx.lnk", std::ios::binary)
          << testing::build_shell_link(spec);
    }
    ctx = platform::linux_standin::make_context(host_root);
    // C:\Roaming is the C/Roaming folder of host_recent seen from the Windows side; change the two
    // together, or the collector looks in another place than the one planted.
    ctx->env->set("APPDATA", "C:\\Roaming");
  }
  ~RecentFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor at exit.
    if (!host_root.empty()) fs::remove_all(host_root, ec);
  }
};

RecentFolder& folder() {
  static RecentFolder f;
  return f;
}

void ShellLinkCollector10000(benchmark::State& state) {
  RecentFolder& f = folder();
  std::uint64_t emitted = 0;
  for (auto _ : state) {
    forensics::PageSink sink(100000);
    forensics::CollectContext context;
    context.limits.timeout_ms = 300000;
    auto stats = forensics::collect_shell_links(*f.ctx, context, sink);
    // A warning counts as a failure, so a pass that had trouble with a file is not reported as a
    // valid time.
    if (!stats || !stats->warnings.empty()) {
      state.SkipWithError("the collector warned or failed");
      return;
    }
    emitted = stats->emitted_records;
    benchmark::DoNotOptimize(sink.records().data());
  }
  if (emitted != kShortcuts) state.SkipWithError("not every shortcut became a record");
  // The rate divides files by seconds and kInvert turns that over: 10000 files in each of 5
  // iterations taking 10 s in all are 5000 per second, reported as 0.0002 s per file.
  state.counters["per_file"] =
      benchmark::Counter(static_cast<double>(kShortcuts) * state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ShellLinkCollector10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void ShellLinkLnkinfoSample(benchmark::State& state) {
  if (::access("/usr/bin/lnkinfo", X_OK) != 0) {
    state.SkipWithError("lnkinfo is not installed (liblnk-utils)");
    return;
  }
  RecentFolder& f = folder();
  for (auto _ : state) {
    for (int i = 0; i < kLnkinfoSample; ++i) {
      const std::string command = "/usr/bin/lnkinfo '" + f.host_recent + "/file_" +
                                  std::to_string(i) + ".docx.lnk' > /dev/null 2>&1";
      // std::system goes through a shell, so the shell's start is in the time of each file too.
      if (std::system(command.c_str()) != 0) {
        state.SkipWithError("lnkinfo failed");
        return;
      }
    }
  }
  state.counters["per_file"] =
      benchmark::Counter(static_cast<double>(kLnkinfoSample) * state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Real time is needed because the work happens in child processes, whose CPU time is not this
// process's own.
BENCHMARK(ShellLinkLnkinfoSample)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
