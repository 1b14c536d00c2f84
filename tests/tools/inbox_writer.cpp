// Test helper: appends entries to the notification inbox of a given local
// application-data folder, as a run without a window does.
//   inbox_writer LOCAL_APPDATA WRITER COUNT
// Entry i (0 <= i < COUNT) has pipelineId WRITER and runId i. Exits 1 with the error
// on standard error when an append fails.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "inbox/notification_inbox.h"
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
    std::fputs("usage: inbox_writer LOCAL_APPDATA WRITER COUNT\n", stderr);
    return 2;
  }
  auto ctx = platform::make_system_context();
  ctx->folders = std::make_unique<OnlyLocalAppData>(argv[1]);
  const std::string writer = argv[2];
  const long count = std::strtol(argv[3], nullptr, 10);
  for (long i = 0; i < count; ++i) {
    auto entry =
        inbox::make_notification_entry(*ctx, inbox::NotificationKind::pipeline_run_complete, writer,
                                       writer, std::to_string(i), "title", "body");
    Status pushed = inbox::push_notification_inbox(*ctx, std::move(entry));
    if (!pushed) {
      std::fprintf(stderr, "%s\n", pushed.error().c_str());
      return 1;
    }
  }
  return 0;
}
