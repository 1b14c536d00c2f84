// The whole road of a scan: a `run_scan` request of a user module (engine "json", one
// root folder, include "*.tmp", about 57,000 of 229,000 files) written to a running
// corvantix-dispatch, timed until the last byte of its reply line has been read, side
// by side with fd (Debian's fdfind) printing the same paths. Goal: ratio <= 1.0.
// Run on demand:
//   build/linux/corvantix_bench --benchmark_filter=ScanRoad
// The driver is build/linux/corvantix-dispatch beside this binary, or the program named
// by CORVANTIX_DISPATCH. It is started once, loads the catalogue once and then serves
// every round, as the window serves the page: its start-up is not timed, fd's is (a
// millisecond or two). Before timing, the reply's item paths (as host paths) are
// compared with fd's output once; a difference fails the benchmark, and a missing fd
// skips it.
//
// ScanRoadSplit times the parts of the road one after the other on the same tree, in
// this process where it can (counters are medians, in ms):
//   listing_ms   the file engines' parallel walk alone, kinds only as the engine lists,
//                nothing judged and nothing stat'ed;
//   rules_ms     the engine's per-file tests (global ignore, the include glob, the
//                cloud-folder test) over the listed entries on one thread: the work the
//                workers share out during the walk;
//   engine_ms    run_scan_task, the job the command runs: walk, tests, the item records,
//                ids, progress, the largest-first sort and the check of what it offers;
//   engine_cpu_ms  the CPU time of that job, on all threads;
//   beyond_listing_ms  engine_ms less listing_ms: tests, records, ids, progress, sort and
//                the offer's check;
//   ids_ms       as many ids as there are items, from one UuidBatch on one thread as in
//                the engine;
//   time_text_ms the two RFC 3339 times of every item, the share of encode_ms that
//                formats times;
//   encode_ms    scan_result_text of the result, the reply's payload, as the command
//                writes it;
//   road_ms      the round trip through the driver, as in ScanRoadVsFd;
//   driver_ms    road_ms less engine_ms and encode_ms: the command and blocking
//                threads' hand-offs, the reply line's copy, its write through the pipe
//                (reply_mb) and our read, the module-meta record, the progress events;
//   call_ms      a round trip of a command that does nothing, for scale.
// rules_ms repeats the engine's tests rather than call them, so it holds while they
// stay what engine_path_rules.cpp does per file. Inside the engine the workers test
// while they list, and the calling thread makes ids and records while they still list,
// so the parts overlap there: ids_ms, timed alone, may exceed beyond_listing_ms, and
// the parts need not add up to engine_ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bench_tree.h"
#include "cpu_time.h"
#include "modules/cloud_sync.h"
#include "modules/glob.h"
#include "modules/manifest.h"
#include "modules/module_folders.h"
#include "modules/scan_item.h"
#include "modules/scan_progress.h"
#include "modules/scan_result_text.h"
#include "modules/scan_run.h"
#include "modules/tree_walk.h"
#include "platform/linux/standin.h"
#include "platform/random.h"
#include "runtime/cancel_flag.h"
#include "settings/global_ignore_paths.h"
#include "side_by_side.h"
#include "wire/json.h"
#include "wire/record.h"
#include "wire/time_text.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace corvantix;

constexpr int kRoadTops = 100;
constexpr int kRoadSubs = 19;
constexpr int kRoadFiles = 120;    // per sub-folder: 228,000 in the root, a quarter "*.tmp"
constexpr int kRoadBeside = 1000;  // "*.tmp" outside the module's root, never selected
const char* const kRoadExtensions[] = {".log", ".tmp", ".txt", ".dat"};

constexpr std::string_view kRoadModuleId = "scan-road";
// A user module as a user would write it; its root is the tree below.
constexpr std::string_view kRoadManifest = R"({
  "id": "scan-road",
  "name": "Scan Road",
  "category": "System",
  "safety": "safe",
  "engine": "json",
  "scan": {
    "paths": [{"path": "C:\\bench\\tree", "group": "Bench"}],
    "include": ["*.tmp"]
  }
}
)";

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

std::string dispatch_program() {
  if (const char* named = std::getenv("CORVANTIX_DISPATCH"); named != nullptr && *named != 0) {
    return named;
  }
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("corvantix-dispatch")
            : (self.parent_path() / "corvantix-dispatch").string();
}

// corvantix-dispatch over pipes, one request at a time: each call writes its line and
// reads up to the end of its reply, passing the event lines before it.
class DispatchChild {
 public:
  DispatchChild(const std::string& program, const std::string& winroot) {
    ::signal(SIGPIPE, SIG_IGN);  // a driver that died is an error of the call, not our end
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The catalogue's diagnostics ("loaded module ...") would run through the output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env_text = {"CORVANTIX_WINROOT=" + winroot};
    for (char** e = environ; *e != nullptr; ++e) {
      if (!std::string_view(*e).starts_with("CORVANTIX_WINROOT=")) env_text.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string argv0 = program;
    char* argv[] = {argv0.data(), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_child_ = in[1];
    from_child_ = out[0];
  }

  ~DispatchChild() {
    if (to_child_ >= 0) ::close(to_child_);  // the driver ends once its input has
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    if (from_child_ >= 0) ::close(from_child_);
  }

  bool started() const { return pid_ > 0; }

  // Writes the request and reads up to the end of its reply line; whether that reply
  // was a success ("ok"). The line's size, newline included, goes to `reply_bytes`, and
  // the line itself to `reply` when asked for.
  bool call(std::string_view cmd, std::string_view args_json, std::string* reply = nullptr) {
    reply_bytes = 0;
    const std::string id = std::to_string(++last_id_);
    const std::string line = "{\"id\":" + id + ",\"cmd\":\"" + std::string(cmd) +
                             "\",\"args\":" + std::string(args_json) + "}\n";
    for (std::size_t done = 0; done < line.size();) {
      const ssize_t n = ::write(to_child_, line.data() + done, line.size() - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    const std::string prefix = "{\"id\":" + id + ",";
    std::size_t scanned = 0;
    char chunk[1 << 16];
    for (;;) {
      const std::size_t end = pending_.find('\n', scanned);
      if (end == std::string::npos) {
        scanned = pending_.size();
        const ssize_t n = ::read(from_child_, chunk, sizeof chunk);
        if (n <= 0) return false;
        pending_.append(chunk, static_cast<std::size_t>(n));
        continue;
      }
      if (pending_.compare(0, prefix.size(), prefix) != 0) {  // an event
        pending_.erase(0, end + 1);
        scanned = 0;
        continue;
      }
      const bool ok = pending_.compare(prefix.size(), 5, "\"ok\":") == 0;
      reply_bytes = end + 1;
      if (reply != nullptr) *reply = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return ok;
    }
  }

  std::size_t reply_bytes = 0;

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::uint64_t last_id_ = 0;
  std::string pending_;  // read and not yet taken
};

// The stand-in root with the tree, the module in the user modules folder and a driver
// that has loaded the catalogue; made once, removed at exit (the driver ends first).
struct RoadSetup {
  std::string host_root;
  std::string tree_host;
  std::string tree_windows = "C:\\bench\\tree";
  std::unique_ptr<platform::Context> ctx;
  Manifest manifest;
  std::unique_ptr<DispatchChild> dispatch;
  std::string run_scan_args;
  std::string error;  // why the road cannot be timed; empty when it can
  int files = 0;
  std::size_t selected = 0;  // by the checked reply

  RoadSetup() {
    std::string pattern = (fs::temp_directory_path() / "corvantix-road-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      error = "the tree could not be made";
      return;
    }
    host_root = pattern;
    tree_host = host_root + "/C/bench/tree";
    plant();
    ctx = platform::linux_standin::make_context(host_root);

    Result<Manifest> parsed = parse_manifest(kRoadManifest);
    if (!parsed) {
      error = "the module does not read: " + parsed.error();
      return;
    }
    manifest = std::move(*parsed);
    const std::string module_dir =
        platform::linux_standin::to_host(host_root, user_modules_dir(*ctx)) + "/" +
        std::string(kRoadModuleId);
    fs::create_directories(module_dir);
    std::ofstream(module_dir + "/manifest.json", std::ios::binary) << kRoadManifest;

    const std::string program = dispatch_program();
    if (::access(program.c_str(), X_OK) != 0) {
      error = program + " is missing: build the corvantix-dispatch target";
      return;
    }
    dispatch = std::make_unique<DispatchChild>(program, host_root);
    // run_scan finds modules only in the loaded catalogue; list_modules loads it.
    if (!dispatch->started() || !dispatch->call("list_modules", "{}")) {
      error = "corvantix-dispatch does not answer";
      return;
    }
    run_scan_args = "{\"moduleId\":\"" + std::string(kRoadModuleId) + "\"}";
  }

  ~RoadSetup() {
    dispatch.reset();
    std::error_code ec;
    if (!host_root.empty()) fs::remove_all(host_root, ec);
  }

  // One round: the reply's size, 0 when it was no result.
  std::size_t run_scan(std::string* reply = nullptr) {
    return dispatch->call("run_scan", run_scan_args, reply) ? dispatch->reply_bytes : 0;
  }

 private:
  void plant() {
    for (int t = 0; t < kRoadTops; ++t) {
      for (int s = 0; s < kRoadSubs; ++s) {
        const fs::path sub =
            fs::path(tree_host) / ("t" + std::to_string(t)) / ("s" + std::to_string(s));
        fs::create_directories(sub);
        for (int f = 0; f < kRoadFiles; ++f, ++files) {
          std::ofstream(sub / ("f" + std::to_string(f) + kRoadExtensions[files % 4]))
              << std::string(static_cast<std::size_t>(files % 5), 'x');
        }
      }
    }
    const fs::path beside = fs::path(host_root) / "C" / "bench" / "beside";
    fs::create_directories(beside);
    for (int f = 0; f < kRoadBeside; ++f, ++files)
      std::ofstream(beside / ("b" + std::to_string(f) + ".tmp"));
  }
};

RoadSetup& road() {
  static RoadSetup setup;
  return setup;
}

std::string road_fd_command(const RoadSetup& r) {
  return "fdfind -HI -t f -e tmp . '" + r.tree_host + "'";
}

// Compared once: the reply's items as host paths against fd's lines. Empty when equal.
std::string road_difference(RoadSetup& r) {
  static std::string verdict = [&]() -> std::string {
    std::string reply;
    if (r.run_scan(&reply) == 0) return "run_scan failed: " + reply.substr(0, 300);
    Result<wire::Json> message = wire::parse_json(reply);
    if (!message) return "the reply does not read: " + message.error();
    std::vector<std::string> mine;
    for (const wire::Json& item : message->at("ok").at("items")) {
      mine.push_back(
          platform::linux_standin::to_host(r.host_root, item.at("path").get<std::string>()));
    }
    std::vector<std::string> theirs = bench::output_lines(road_fd_command(r));
    std::sort(mine.begin(), mine.end());
    std::sort(theirs.begin(), theirs.end());
    r.selected = mine.size();
    if (mine.empty()) return "run_scan selected nothing";
    if (mine != theirs) {
      return "run_scan and fdfind select different files (" + std::to_string(mine.size()) +
             " and " + std::to_string(theirs.size()) + ")";
    }
    return {};
  }();
  return verdict;
}

void BM_ScanRoadVsFd(benchmark::State& state) {
  if (!bench::have_tool("fdfind")) {
    state.SkipWithError("fdfind is not installed");
    return;
  }
  RoadSetup& r = road();
  if (!r.error.empty()) {
    state.SkipWithError(r.error.c_str());
    return;
  }
  if (const std::string difference = road_difference(r); !difference.empty()) {
    state.SkipWithError(difference.c_str());
    return;
  }
  const std::string command = road_fd_command(r);
  std::size_t reply_bytes = 0;
  bench::side_by_side(
      state, [&] { reply_bytes = r.run_scan(); },
      [&] { benchmark::DoNotOptimize(bench::output_lines(command).size()); });
  if (reply_bytes == 0) state.SkipWithError("corvantix-dispatch stopped answering");
  state.counters["files"] = r.files;
  state.counters["selected"] = static_cast<double>(r.selected);
  state.counters["reply_mb"] = static_cast<double>(reply_bytes) / 1e6;
}

// The walk of the path-rule engine; `visit` sees every entry on the calling thread.
template <class Visit>
void road_walk(const RoadSetup& r, Visit&& visit) {
  WalkOptions options;
  options.slash_names = false;  // as the path-rule engine walks
  options.kinds_only = true;
  walk_tree_parallel<char>(
      *r.ctx->fs, r.tree_windows, options, [](WalkEntry<char>&) {},
      [&](WalkEntry<char>& entry) {
        visit(entry);
        return true;
      });
}

void BM_ScanRoadSplit(benchmark::State& state) {
  RoadSetup& r = road();
  if (!r.error.empty()) {
    state.SkipWithError(r.error.c_str());
    return;
  }
  const GlobSet include = GlobSet::compile(r.manifest.scan.include, {GlobBackslash::separator});
  // The tests run over the listed entries on one thread, apart from the walk: a
  // difference of two parallel walks was lost in the noise of a busy machine.
  std::vector<WalkEntry<char>> entries;
  road_walk(r, [&](WalkEntry<char>& e) { entries.push_back(std::move(e)); });
  std::vector<double> listing, rules, engine, engine_cpu, ids, time_text, encode, road_trip, call;
  std::size_t selected = 0, reply_bytes = 0;
  for (auto _ : state) {
    const auto start = Clock::now();

    auto t = Clock::now();
    std::size_t files = 0;
    road_walk(r, [&](const WalkEntry<char>& e) { files += !e.info.is_dir; });
    listing.push_back(ms_since(t));
    benchmark::DoNotOptimize(files);

    t = Clock::now();
    std::size_t passed = 0;
    for (const WalkEntry<char>& e : entries) {
      if (e.info.is_dir || e.info.is_symlink) continue;
      if (settings::is_globally_ignored(e.path)) continue;
      if (!include.matches_any(e.relative)) continue;
      passed += !detect_cloud_provider(path_comparison_form(e.path)).has_value();
    }
    rules.push_back(ms_since(t));
    benchmark::DoNotOptimize(passed);

    t = Clock::now();
    const double cpu_before = bench::own_cpu_ms();
    const runtime::CancelFlag flag;
    std::size_t events = 0;
    const ScanResult result = run_scan_task(
        *r.ctx, [&](std::string) { ++events; }, r.manifest, flag, steady_now);
    engine.push_back(ms_since(t));
    engine_cpu.push_back(bench::own_cpu_ms() - cpu_before);
    selected = result.items.size();
    benchmark::DoNotOptimize(events);

    t = Clock::now();
    {
      platform::UuidBatch batch(*r.ctx->random);
      for (std::size_t i = 0; i < selected; ++i) benchmark::DoNotOptimize(batch.next());
    }
    ids.push_back(ms_since(t));

    t = Clock::now();
    for (const ScanItem& item : result.items) {
      wire::TimeTextBuffer buffer;
      benchmark::DoNotOptimize(wire::format_time_z(*item.last_accessed, buffer).size());
      benchmark::DoNotOptimize(wire::format_time_z(*item.last_modified, buffer).size());
    }
    time_text.push_back(ms_since(t));

    t = Clock::now();
    benchmark::DoNotOptimize(scan_result_text(result));
    encode.push_back(ms_since(t));

    t = Clock::now();
    reply_bytes = r.run_scan();
    road_trip.push_back(ms_since(t));

    t = Clock::now();
    benchmark::DoNotOptimize(r.dispatch->call("get_powershell_allowed", "{}"));
    call.push_back(ms_since(t));

    state.SetIterationTime(ms_since(start) / 1000);
  }
  if (reply_bytes == 0) {
    state.SkipWithError("corvantix-dispatch stopped answering");
    return;
  }
  const double listing_ms = bench::median_of(listing);
  const double engine_ms = bench::median_of(engine);
  const double encode_ms = bench::median_of(encode);
  const double road_ms = bench::median_of(road_trip);
  state.counters["files"] = r.files;
  state.counters["selected"] = static_cast<double>(selected);
  state.counters["listing_ms"] = listing_ms;
  state.counters["rules_ms"] = bench::median_of(rules);
  state.counters["beyond_listing_ms"] = engine_ms - listing_ms;
  state.counters["ids_ms"] = bench::median_of(ids);
  state.counters["engine_ms"] = engine_ms;
  state.counters["engine_cpu_ms"] = bench::median_of(engine_cpu);
  state.counters["time_text_ms"] = bench::median_of(time_text);
  state.counters["encode_ms"] = encode_ms;
  state.counters["road_ms"] = road_ms;
  state.counters["driver_ms"] = road_ms - engine_ms - encode_ms;
  state.counters["call_ms"] = bench::median_of(call);
  state.counters["reply_mb"] = static_cast<double>(reply_bytes) / 1e6;
}

BENCHMARK(BM_ScanRoadVsFd)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ScanRoadSplit)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
