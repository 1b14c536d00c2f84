/*
 * Turns a sample of processes into a sorted list of running apps, beside the apps that are already
 * asleep. collect_running_apps gathers the stores, the sample, the own identity and the sessions;
 * build_running_apps_view then groups, rates and sorts from those values alone, without asking the
 * system. Processes with one app id share an entry, and one blocked process blocks its whole app.
 * The facts must match the processes index for index, so both come from the same sample.
 */
#include "performance/running_apps.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <thread>

#include "core/text.h"
#include "core/unicode_case.h"
#include "performance/app_id.h"
#include "performance/running_app_stores.h"

namespace corvantix::performance {

namespace {

// The first matching test gives the text, so the order decides what is shown: a critical shell
// process in another session reports the session. A session unknown on either side counts as
// different.
std::optional<std::string> block_reason(const platform::ProcessSample& p, const ProcessFacts& facts,
                                        const std::string& app_id, const std::string& file_name,
                                        const ViewInputs& in) {
  if (!facts.session || !in.own.session_known || *facts.session != in.own.session_id) {
    return "Different Windows session";
  }
  // The empty own id is tested first, because a process without an owner also reads as empty and
  // the two would otherwise match.
  if (in.own.owner_sid.empty() || p.owner_sid.value_or("") != in.own.owner_sid) {
    return "Runs as a different user / service account";
  }
  if (is_critical_shell_process(file_name)) return "Critical shell process";
  if (in_windows_system_folder(app_id, in.windows_dir)) return "Lives in a Windows system folder";
  if (p.pid == in.own.pid || in.web_view.contains(p.pid)) {
    return "Cannot suspend Corvantix itself";
  }
  if (p.start_time == 0) return "Process metadata unavailable";
  return std::nullopt;
}

std::string display_name_of(const std::string& file_name) {
  // Only these two spellings are cut: "App.Exe" keeps its ending.
  if (file_name.ends_with(".exe") || file_name.ends_with(".EXE")) {
    return file_name.substr(0, file_name.size() - 4);
  }
  return file_name;
}

// Processor use and memory share are rated apart and the higher rating wins. With 4 % processor
// use and 1 GiB of 16 GiB the share is 6.25 %, so the app is medium. A total of 0 leaves the
// rating to the processor, and a processor figure that is not a number leaves it to memory.
ImpactLevel impact_of(float cpu, std::uint64_t memory, std::uint64_t total) {
  const double share =
      total == 0 ? 0.0 : static_cast<double>(memory) / static_cast<double>(total) * 100.0;
  if (cpu >= 20.0f || share >= 8.0) return ImpactLevel::high;
  if (share >= 3.0 || cpu >= 5.0f) return ImpactLevel::medium;
  return ImpactLevel::low;
}

double as_written(float v) {
  if (!std::isfinite(v)) return static_cast<double>(v);
  char buf[32];
  const auto printed = std::to_chars(buf, buf + sizeof buf, v);
  double wide = 0;
  if (printed.ec != std::errc() || std::from_chars(buf, printed.ptr, wide).ec != std::errc()) {
    return static_cast<double>(v);
  }
  return wide;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  // The limit is tested by subtraction, because a + b could already have wrapped before a
  // comparison.
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

}  // namespace

RunningAppsView build_running_apps_view(const std::vector<platform::ProcessSample>& processes,
                                        const std::vector<ProcessFacts>& facts,
                                        const ViewInputs& in) {
  std::set<std::uint32_t> leased;
  for (const SleepingApp& lease : in.leases) {
    for (const ProcInstance& instance : lease.instances) leased.insert(instance.pid);
  }
  // Raised to at least 1 because the processor figures are divided by it.
  const std::uint32_t cpus = in.logical_processors == 0 ? 1 : in.logical_processors;
  std::vector<RunningApp> apps;
  std::vector<float> cpu;  // per app, summed in 32 bits
  std::map<std::string, std::size_t> by_id;
  for (std::size_t i = 0; i < processes.size(); ++i) {
    const platform::ProcessSample& p = processes[i];
    if (leased.contains(p.pid)) continue;
    if (!p.exe_path || p.exe_path->empty()) continue;
    const std::string app_id = normalize_app_id(*p.exe_path);
    if (!in.own_app_id.empty() && app_id == in.own_app_id) continue;
    if (in.excluded.contains(app_id)) continue;
    const std::string file_name = process_file_name(p);
    // Stands in when the facts are shorter than the processes: its missing session blocks the app.
    const ProcessFacts none;
    const std::optional<std::string> reason =
        block_reason(p, i < facts.size() ? facts[i] : none, app_id, file_name, in);

    // The map holds an index and not a pointer, since push_back may move the apps. apps.size() is
    // read before the push, so a new id gets the index its entry is about to take.
    auto [slot, added] = by_id.try_emplace(app_id, apps.size());
    if (added) {
      RunningApp app;
      app.app_id = app_id;
      app.display_name = display_name_of(file_name);
      app.exe_path = *p.exe_path;
      apps.push_back(std::move(app));
      cpu.push_back(0.0f);
    }
    RunningApp& app = apps[slot->second];
    app.memory_bytes = saturating_add(app.memory_bytes, p.working_set);
    // Scaled to the whole machine: with 8 processors a figure of 200 adds 25.
    cpu[slot->second] += static_cast<float>(p.cpu_percent / static_cast<double>(cpus));
    ++app.instance_count;
    app.instances.push_back(ProcInstance{p.pid, p.start_time});
    if (reason) {
      app.can_suspend = false;
      // The first blocked process gives the reason; later processes of the app can neither replace
      // it nor allow sleeping again.
      if (!app.block_reason) app.block_reason = reason;
    }
  }
  for (std::size_t i = 0; i < apps.size(); ++i) {
    const float capped = cpu[i] > 100.0f ? 100.0f : cpu[i];
    apps[i].impact = impact_of(capped, apps[i].memory_bytes, in.total_memory);
    apps[i].cpu_percent = as_written(capped);
  }
  // A figure that is not a number sorts below every number: compared by memory with
  // everything, it would make the order depend on the sort's own steps.
  auto sort_key = [](double figure) { return std::isnan(figure) ? -1.0 : figure; };
  // Highest processor use first, then most memory. Apps equal in both keep the order in which the
  // sample first listed them.
  std::stable_sort(apps.begin(), apps.end(), [&sort_key](const RunningApp& a, const RunningApp& b) {
    const double x = sort_key(a.cpu_percent), y = sort_key(b.cpu_percent);
    if (x != y) return x > y;
    return a.memory_bytes > b.memory_bytes;
  });
  return RunningAppsView{std::move(apps), in.leases};
}

RunningAppsView collect_running_apps(const platform::Context& ctx, platform::ProcessList& list,
                                     const OwnIdentity& own) {
  ViewInputs in;
  // Normalised again on reading, so that the ids compare equal to those built from executable
  // paths.
  for (const std::string& id : read_excluded_apps(ctx)) in.excluded.insert(normalize_app_id(id));
  in.leases = read_sleep_leases(ctx);
  (void)list.refresh_all();
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  // The view uses this second sample alone; the result of the first refresh is dropped.
  const std::vector<platform::ProcessSample> processes = list.refresh_all();
  in.logical_processors = list.logical_processors();
  in.total_memory = list.total_memory();
  in.own = own;
  in.web_view = web_view_processes(processes, own.pid);
  for (const platform::ProcessSample& p : processes) {
    if (p.pid == own.pid && p.exe_path) in.own_app_id = normalize_app_id(*p.exe_path);
  }
  in.windows_dir = windows_folder(ctx);
  std::vector<ProcessFacts> facts;
  facts.reserve(processes.size());
  for (const platform::ProcessSample& p : processes) facts.push_back({list.session_of(p.pid)});
  return build_running_apps_view(processes, facts, in);
}

}  // namespace corvantix::performance
