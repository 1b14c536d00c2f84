// The stand-in of the elevated launch: Linux has no UAC, so the program starts as an
// ordinary child that carries the stand-in's elevation mark, over the same stand-in root.
#include "platform/elevation.h"

#include "platform/linux/host_env.h"
#include "platform/linux/standin.h"

namespace corvantix::platform {

namespace linux_standin {

namespace {

constexpr const char* kElevatedMark = "CORVANTIX_STANDIN_ELEVATED";
constexpr const char* kPromptAnswer = "CORVANTIX_STANDIN_UAC";

class StandinElevation final : public Elevation {
 public:
  StandinElevation(const Context& ctx, std::string host_root)
      : ctx_(ctx), host_root_(std::move(host_root)) {}

  // The mark is the process's own, whatever context asks.
  std::optional<bool> known_elevation() const override {
    return host_getenv(kElevatedMark).value_or("") == "1";
  }

  Status launch(const ElevatedLaunch& launch, const LineHandler& on_line) const override {
    if (host_getenv(kPromptAnswer).value_or("") == "decline") {
      // What Start-Process reports for a declined prompt (Win32 error 1223).
      on_line("ERRCODE:1223");
      on_line(
          "ERR:This command cannot be run due to the error: The operation was canceled by "
          "the user.");
      return Status::success();
    }
    ProcessSpec spec;
    spec.program = launch.executable;
    spec.args = launch.args;
    spec.env = {{kElevatedMark, "1"}, {"CORVANTIX_WINROOT", host_root_}, {kPromptAnswer, {}}};
    auto child = ctx_.processes->start(spec, nullptr, nullptr);
    if (!child) {
      on_line("ERR:This command cannot be run due to the error: " + child.error());
      return Status::success();
    }
    on_line("PID:" + std::to_string((*child)->pid()));
    const int code = (*child)->wait();
    on_line("EXIT:" + std::to_string(code));
    return Status::success();
  }

 private:
  const Context& ctx_;
  std::string host_root_;
};

}  // namespace

std::unique_ptr<Elevation> make_elevation(const Context& ctx, std::string host_root) {
  return std::make_unique<StandinElevation>(ctx, std::move(host_root));
}

}  // namespace linux_standin

std::unique_ptr<Elevation> make_elevation(const Context& ctx) {
  return linux_standin::make_elevation(ctx, linux_standin::default_root());
}

}  // namespace corvantix::platform
