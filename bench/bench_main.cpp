// The benchmarks' own main: Google Benchmark's run, then one table of every side-by-side
// ratio (engine time / peer time, timed alternately in this run) with the machine state
// it was measured in. `--half-load` first starts spinning processes on half of the cores
// this process may use, the "half the machine busy" state, and ends them before the
// table. Run on demand, for example:
//   build/linux/corvantix_bench --benchmark_filter='Vs|Side' [--half-load]
//   taskset -c 0,1 build/linux/corvantix_bench --benchmark_filter='Vs|Side'
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread.h"

namespace {

struct RatioRow {
  std::string name;
  double engine_ms = 0;
  double tool_ms = 0;
  double ratio = 0;
  double engine_cpu_ms = 0;
  double tool_cpu_ms = 0;
  std::string error;
};

// The console's report, and every run that carries a ratio kept for the table.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const auto ratio = run.counters.find("ratio");
      if (ratio == run.counters.end() && !run.error_occurred) continue;
      RatioRow row;
      row.name = run.benchmark_name();
      if (run.error_occurred) {
        row.error = run.error_message;
      } else {
        row.ratio = ratio->second.value;
        row.engine_ms = counter(run, "engine_ms");
        row.tool_ms = counter(run, "tool_ms");
        row.engine_cpu_ms = counter(run, "engine_cpu_ms");
        row.tool_cpu_ms = counter(run, "tool_cpu_ms");
      }
      rows.push_back(row);
    }
  }
  std::vector<RatioRow> rows;

 private:
  static double counter(const Run& run, const char* name) {
    const auto it = run.counters.find(name);
    return it == run.counters.end() ? 0 : it->second.value;
  }
};

// Processes that spin until killed; they end with this one even if it is killed first.
class Load {
 public:
  explicit Load(std::size_t processes) {
    for (std::size_t i = 0; i < processes; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (volatile unsigned long n = 0;; n = n + 1) {
        }
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~Load() {
    for (pid_t pid : pids_) ::kill(pid, SIGKILL);
    for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
  }
  std::size_t size() const { return pids_.size(); }

 private:
  std::vector<pid_t> pids_;
};

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one.empty() ? "unknown" : one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
  bool half_load = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strcmp(argv[i], "--half-load") == 0) {
      half_load = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);

  const std::size_t usable = corvantix::platform::usable_core_count();
  const std::size_t machine = std::max(1u, std::thread::hardware_concurrency());
  const std::string before = load_average();
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  RatioReporter reporter;
  std::size_t spinning = 0;
  {
    Load load(half_load ? usable / 2 : 0);
    spinning = load.size();
    benchmark::RunSpecifiedBenchmarks(&reporter);
  }
  benchmark::Shutdown();

  std::string state = std::to_string(usable) + " of " + std::to_string(machine) + " cores usable";
  state += usable < machine ? " (affinity)" : " (all)";
  state += spinning > 0 ? ", " + std::to_string(spinning) + " of them kept busy by the load"
                        : ", no load of the benchmark's own";
  state += "; load average before the run " + before + ", after " + load_average();
  std::printf("\nRatios (engine / peer, timed alternately): %s\n", state.c_str());
  std::printf("%-48s %12s %12s %8s %12s %12s\n", "benchmark", "engine ms", "peer ms", "ratio",
              "engine cpu", "peer cpu");
  for (const RatioRow& row : reporter.rows) {
    if (!row.error.empty()) {
      std::printf("%-48s %s\n", row.name.c_str(), row.error.c_str());
    } else {
      std::printf("%-48s %12.1f %12.1f %8.2f %12.1f %12.1f\n", row.name.c_str(), row.engine_ms,
                  row.tool_ms, row.ratio, row.engine_cpu_ms, row.tool_cpu_ms);
    }
  }
  // Out before the trees of the benchmarks are removed at exit, which can take long.
  std::fflush(stdout);
  return 0;
}
