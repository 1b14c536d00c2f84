// Test helper: appends run reports to the history of pipeline "shared" in a given
// local application-data folder, as a scheduled run in a process of its own does.
//   history_writer LOCAL_APPDATA WRITER COUNT
// Report i (0 <= i < COUNT) has runId WRITER-i. Exits 1 with the error on standard
// error when an append fails.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pipelines/run_history.h"
#include "platform/context.h"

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

}  // namespace

int main(int argc, char** argv) {
  using namespace corvantix;
  if (argc != 4) {
    std::fputs("usage: history_writer LOCAL_APPDATA WRITER COUNT\n", stderr);
    return 2;
  }
  auto ctx = platform::make_system_context();
  ctx->folders = std::make_unique<OnlyLocalAppData>(argv[1]);
  const std::string writer = argv[2];
  const long count = std::strtol(argv[3], nullptr, 10);
  for (long i = 0; i < count; ++i) {
    pipelines::PipelineRunReport report;
    report.run_id = writer + "-" + std::to_string(i);
    report.pipeline_id = "shared";
    report.pipeline_name = "Shared";
    report.started_at = ctx->clock->now();
    report.finished_at = report.started_at;
    Status appended = pipelines::append_pipeline_run(*ctx, report);
    if (!appended) {
      std::fprintf(stderr, "%s\n", appended.error().c_str());
      return 1;
    }
  }
  return 0;
}
