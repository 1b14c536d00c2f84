/*
 * Stands in for everything a pipeline run touches outside itself, with answers that a test sets up
 * beforehand and calls that it reads afterwards. A test builds modules, items, steps and a
 * pipeline with the bench_ functions, fills the finds and failures of a RunnerBench, and gives the
 * result of ports() to the runner. The callbacks in those ports write back into the bench, which
 * is where the test then looks.
 */
#pragma once
// A bench for pipeline runs over fake engines and a recording removal routine: a fixed
// clock and random source (run id "00000000-0000-4000-8000-000000000000"), a steady
// clock that moves 5 ms per reading, and each event and history append kept.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/fake_ports.h"
#include "modules/manifest.h"
#include "pipelines/pipeline_runner.h"
#include "support/temp_root.h"

namespace corvantix::testing {

class ZeroRandom final : public platform::Random {
 public:
  void fill(std::uint8_t* out, std::size_t size) const override { std::fill(out, out + size, 0); }
};

// The bytes of ZeroRandom as a version 4 UUID: all digits are zero except the 4 that marks the
// version and the 8 that marks the variant, which are fixed and not random.
inline constexpr const char* kZeroRunId = "00000000-0000-4000-8000-000000000000";

inline Manifest bench_module(std::string id, EngineKind engine = EngineKind::json,
                             Safety safety = Safety::safe) {
  Manifest m;
  // Has to come before the move in the next line, which leaves id without its text.
  m.name = "Module " + id;
  m.id = std::move(id);
  m.engine = engine;
  m.safety = safety;
  return m;
}

inline ScanItem bench_item(std::string path, std::uint64_t size, ItemKind kind = ItemKind::file,
                           std::optional<std::string> value_name = std::nullopt) {
  ScanItem item;
  item.path = std::move(path);
  item.size = size;
  item.kind = kind;
  item.value_name = std::move(value_name);
  return item;
}

// The callbacks made by ports() keep this object's address, so the bench must outlive the run and
// must not be moved or copied from in the meantime.
struct RunnerBench {
  TempRoot root;
  std::vector<std::string> events;
  std::vector<std::string> removed;  // the paths handed to the removal routine, in order
  std::vector<std::string> scanned;  // module id and action id ("-" for none)
  std::vector<pipelines::PipelineRunReport> appended;
  std::vector<std::string> diagnostics;
  std::set<std::string> failing;  // paths whose removal fails with "denied: <path>"
  // When set, each append fails with this text, but the report is still kept in `appended`.
  std::optional<std::string> history_error;
  // Module id to what its scan finds, and what happens while it scans.
  std::map<std::string, std::vector<ScanItem>> finds;
  std::map<std::string, std::function<void()>> during_scan;
  // Advanced before it is returned: the first reading is 5 ms, the second 10 ms, so two
  // neighbouring readings lie 5 ms apart.
  std::chrono::steady_clock::time_point steady{};

  RunnerBench() {
    root.ctx().clock = std::make_unique<FixedClock>(sample_instant(0));
    root.ctx().random = std::make_unique<ZeroRandom>();
  }

  pipelines::PipelineRunPorts ports() {
    auto scan = [this](const Manifest& m, const std::optional<std::string>& action) {
      scanned.push_back(m.id + " " + action.value_or("-"));
      // Runs after the scan is recorded and before the finds are read, so a hook sees its own scan
      // in the list and can still change what it finds.
      if (auto hook = during_scan.find(m.id); hook != during_scan.end()) hook->second();
      ScanResult result;
      result.module_id = m.id;
      result.module_name = m.name;
      // A module without an entry finds nothing; the lookup adds an empty one.
      result.items = finds[m.id];
      for (const ScanItem& item : result.items) result.total_size += item.size;
      return result;
    };
    auto remove = [this](const cleanup::DeleteRequest& request) {
      removed.push_back(request.path);
      if (failing.count(request.path)) {
        return cleanup::DeleteResult{request.path, false, "denied: " + request.path, 0};
      }
      // A success reports 100 whatever the item's size, so three removals give 300 and cannot be
      // confused with the sizes that the scan found.
      return cleanup::DeleteResult{request.path, true, std::nullopt, 100};
    };
    auto append = [this](const pipelines::PipelineRunReport& report) -> Status {
      // Recorded first, so a test can also inspect the report whose append fails.
      appended.push_back(report);
      if (history_error) return make_error(*history_error);
      return Status::success();
    };
    return pipelines::PipelineRunPorts{
        root.ctx(),
        [this](std::string payload) { events.push_back(std::move(payload)); },
        scan,
        remove,
        append,
        [this](std::string_view line) { diagnostics.emplace_back(line); },
        [this] { return steady += std::chrono::milliseconds(5); }};
  }
};

inline pipelines::PipelineStep bench_step(std::string module_id, CleanLevel clean,
                                          std::optional<std::string> action = std::nullopt,
                                          bool stop_on_error = false) {
  return pipelines::PipelineStep{std::move(module_id), clean, std::move(action), stop_on_error};
}

inline pipelines::Pipeline bench_pipeline(std::vector<pipelines::PipelineStep> steps) {
  pipelines::Pipeline p;
  p.id = "nightly";
  p.name = "Nightly";
  p.steps = std::move(steps);
  return p;
}

}  // namespace corvantix::testing
