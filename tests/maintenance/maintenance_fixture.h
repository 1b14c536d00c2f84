#pragma once
// What the maintenance runner's tests share: the events a run emits, read back in order
// (with a gate on a line), a launch port that plays a script, the command bodies over
// test ports, and the "maintenance" audit lines.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cleanup/audit_log.h"
#include "commands/app_state.h"
#include "commands/maintenance_commands.h"
#include "maintenance/maintenance_runner.h"
#include "pipelines/fake_scheduler.h"
#include "runtime/outbound_queue.h"
#include "runtime/runtime.h"
#include "support/temp_root.h"
#include "wire/json.h"

namespace corvantix::testing {

struct MaintEvent {
  std::string name;
  wire::Json payload;
};

class MaintEventRecorder {
 public:
  maintenance::EventEmitter emitter() {
    return [this](std::string_view name, std::string payload) {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(name), wire::parse_json(payload).value_or(wire::Json())});
      changed_.notify_all();
    };
  }
  std::vector<MaintEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Waits until `count` lines with this text have been emitted; the limit only guards a
  // hang.
  bool wait_for_line(const std::string& line, int count = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] {
      int seen = 0;
      for (const MaintEvent& e : events_) {
        if (e.payload.is_object() && e.payload.value("line", "") == line) ++seen;
      }
      return seen >= count;
    });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<MaintEvent> events_;
};

// The lines of one stream, in order.
inline std::vector<std::string> lines_of(const std::vector<MaintEvent>& events,
                                         const std::string& stream) {
  std::vector<std::string> out;
  for (const MaintEvent& e : events) {
    if (e.name == "maint://line" && e.payload.value("stream", "") == stream) {
      out.push_back(e.payload.value("line", ""));
    }
  }
  return out;
}

// Runs `on_launch` in place of the launcher (it prints through the handler it gets).
class MaintLaunchPort final : public platform::Elevation {
 public:
  using Launch = std::function<void(const platform::ElevatedLaunch&, const platform::LineHandler&)>;
  explicit MaintLaunchPort(Launch on_launch = {}) : on_launch_(std::move(on_launch)) {}
  std::optional<bool> known_elevation() const override { return false; }
  Status launch(const platform::ElevatedLaunch& launch,
                const platform::LineHandler& on_line) const override {
    ++launches;
    if (on_launch_) on_launch_(launch, on_line);
    return Status::success();
  }
  mutable int launches = 0;

 private:
  Launch on_launch_;
};

inline std::vector<cleanup::AuditEntry> maintenance_audit(const platform::Context& ctx) {
  std::vector<cleanup::AuditEntry> out;
  for (cleanup::AuditEntry& e : cleanup::read_audit_log(ctx)) {
    if (e.action == "maintenance") out.push_back(std::move(e));
  }
  return out;
}

// The maintenance lines written since it was made: on Windows the data folder, and so the
// audit log, is the real one that every test shares.
class NewAuditLines {
 public:
  explicit NewAuditLines(const platform::Context& ctx)
      : ctx_(ctx), before_(maintenance_audit(ctx).size()) {}
  std::vector<cleanup::AuditEntry> get() const {
    std::vector<cleanup::AuditEntry> all = maintenance_audit(ctx_);
    all.erase(all.begin(),
              all.begin() + static_cast<std::ptrdiff_t>(std::min(before_, all.size())));
    return all;
  }

 private:
  const platform::Context& ctx_;
  std::size_t before_;
};

// The command bodies over test ports, as the command table runs them.
class MaintenanceCalls {
 public:
  Result<std::string> call(std::string_view name, const wire::Json& args,
                           const maintenance::MaintenancePorts& ports) {
    commands::MaintenanceBody body = commands::maintenance_command_body(name);
    if (body == nullptr) return make_error("no row");
    commands::CommandEnv env{state_, runtime_, runtime::EventSink(queue_), ports_ctx(ports)};
    return body(env, wire::Arguments(args), ports);
  }

 private:
  static platform::Context& ports_ctx(const maintenance::MaintenancePorts& ports) {
    return const_cast<platform::Context&>(ports.ctx);
  }
  AppState state_;
  runtime::Runtime runtime_{runtime::RuntimeOptions{8, 8}};
  std::shared_ptr<runtime::OutboundQueue> queue_ = std::make_shared<runtime::OutboundQueue>();
};

}  // namespace corvantix::testing
