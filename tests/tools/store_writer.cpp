// Test helper for the crash test: rewrites every JSON store of the program and appends
// to its logs in a loop, until it is killed.
//   store_writer LOCAL_APPDATA FIRST [registry]
// Round g (g = FIRST, FIRST + 1, ...) records the module "crash" with g items, adds a
// scan run with g total items, pushes an inbox entry with run id g, appends an audit
// line with the target "round-g" followed by a padding, stores the pipeline "crash"
// named "round g" with the padding as its description, saves the startup state with the
// one record "reg::crash" whose command is g and the padding, puts the run "g" in front
// of the pipeline "crash"'s run history, appends a forensic audit line for the artifact
// "round-g", saves the user module "crash" named "round g" with the padding as its
// description, and with "registry" sets the value "round" of
// HKCU\Software\CorvantixCrashTest to g; then it prints g on a line of its own.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "cleanup/audit_log.h"
#include "cleanup/scan_history.h"
#include "forensics/forensic_audit.h"
#include "inbox/notification_inbox.h"
#include "modules/catalogue_host.h"
#include "modules/manifest_list.h"
#include "modules/module_meta.h"
#include "modules/user_modules.h"
#include "pipelines/pipeline_store.h"
#include "pipelines/run_history.h"
#include "platform/context.h"
#include "platform/registry.h"
#include "startup/state_file.h"

namespace {

class OnlyLocalAppData final : public corvantix::platform::KnownFolders {
 public:
  explicit OnlyLocalAppData(std::string path) : path_(std::move(path)) {}
  std::optional<std::string> path(corvantix::platform::KnownFolder folder) const override {
    if (folder == corvantix::platform::KnownFolder::LocalAppData) return path_;
    return std::nullopt;
  }

 private:
  std::string path_;
};

void check(const corvantix::Status& status, const char* what) {
  if (status) return;
  std::fprintf(stderr, "%s: %s\n", what, status.error().c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace corvantix;
  if (argc != 3 && argc != 4) {
    std::fputs("usage: store_writer LOCAL_APPDATA FIRST [registry]\n", stderr);
    return 2;
  }
  auto ctx = platform::make_system_context();
  ctx->folders = std::make_unique<OnlyLocalAppData>(argv[1]);
  std::unique_ptr<platform::Registry> registry;
  if (argc == 4 && std::string(argv[3]) == "registry") registry = platform::make_system_registry();
  // Long lines, so an append takes more than one page of the file.
  const std::string padding(6000, '.');
  ManifestList catalogue;
  CatalogueHost host;
  host.diagnostic = [](std::string_view) {};
  for (std::uint32_t g = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));; ++g) {
    check(record_module_meta(*ctx, "crash", g, g, g), "module meta");
    cleanup::ScanRun run;
    run.total_items = g;
    run.source = "crash";
    check(cleanup::append_scan_run(*ctx, run), "scan history");
    check(inbox::push_notification_inbox(
              *ctx,
              inbox::make_notification_entry(*ctx, inbox::NotificationKind::pipeline_run_complete,
                                             "crash", "crash", std::to_string(g), "t", "b")),
          "inbox");
    cleanup::audit_log_append(*ctx, "write", "round-" + std::to_string(g) + padding, g, true,
                              std::nullopt);
    pipelines::Pipeline pipeline;
    pipeline.id = "crash";
    pipeline.name = "round " + std::to_string(g);
    pipeline.description = padding;
    pipeline.steps.emplace_back().module_id = "crash";
    if (auto stored = pipelines::validate_and_store_pipeline(*ctx, std::move(pipeline)); !stored) {
      check(make_error(stored.error()), "pipeline");
    }
    startup::StateFile state;
    startup::RegistryRecord record;
    record.hive = "HKCU";
    record.sub_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    record.original_name = "crash";
    record.command = std::to_string(g) + padding;
    state.disabled.emplace("reg::crash", record);
    check(startup::save_startup_state(*ctx, state), "startup state");
    pipelines::PipelineRunReport report;
    report.run_id = std::to_string(g);
    report.pipeline_id = "crash";
    report.pipeline_name = "crash";
    check(pipelines::append_pipeline_run(*ctx, report), "run history");
    forensics::append_forensic_audit(*ctx, "round-" + std::to_string(g) + padding,
                                     std::chrono::system_clock::now(), g, 0, true, std::nullopt);
    const std::string module = R"({"id":"crash","engine":"json","name":"round )" +
                               std::to_string(g) + R"(","description":")" + padding + "\"}";
    if (auto saved = save_user_module(catalogue, *ctx, host, module, true); !saved) {
      check(make_error(saved.error()), "user module");
    }
    if (registry) {
      const std::string key = "Software\\CorvantixCrashTest";
      check(registry->create_key(platform::RegistryHive::current_user, key), "registry key");
      check(registry->set_value(platform::RegistryHive::current_user, key,
                                platform::registry_number_value("round", g)),
            "registry value");
    }
    std::printf("%u\n", g);
    std::fflush(stdout);
  }
}
