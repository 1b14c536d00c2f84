// Test helper: appends lines to the audit log of a given local application-data folder,
// as the window, a run without a window and the elevated worker do at once.
//   audit_writer LOCAL_APPDATA WRITER COUNT
// Line i (0 <= i < COUNT) has the action "write" and the target WRITER, "-", i and a
// padding of dots, so that a few hundred lines carry a log past its threshold.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "cleanup/audit_log.h"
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
    std::fputs("usage: audit_writer LOCAL_APPDATA WRITER COUNT\n", stderr);
    return 2;
  }
  auto ctx = platform::make_system_context();
  ctx->folders = std::make_unique<OnlyLocalAppData>(argv[1]);
  const std::string writer = argv[2];
  const long count = std::strtol(argv[3], nullptr, 10);
  const std::string padding(100, '.');
  for (long i = 0; i < count; ++i) {
    cleanup::audit_log_append(*ctx, "write", writer + "-" + std::to_string(i) + padding, 0, true,
                              std::nullopt);
  }
  return 0;
}
