// Shell-open stand-in: starts "explorer.exe" and "notepad.exe" of the stand-in's Windows
// folder like any other program, so a root that holds stand-ins for them shows what
// was asked, and one that does not answers the start's failure as Windows would.
#include "platform/shell_open.h"

#include <thread>

#include "core/winpath.h"

namespace corvantix::platform {

namespace {

class StandInShellOpen final : public ShellOpen {
 public:
  explicit StandInShellOpen(const Context& ctx) : ctx_(ctx) {}

  Status show_selected(const std::string& path) const override {
    return start_in(KnownFolder::Windows, "explorer.exe", "/select," + path);
  }
  Status open_folder(const std::string& folder) const override {
    return start_in(KnownFolder::Windows, "explorer.exe", folder);
  }
  Status open_recycle_bin() const override {
    return start_in(KnownFolder::Windows, "explorer.exe", "shell:RecycleBinFolder");
  }
  Status open_in_notepad(const std::string& file) const override {
    return start_in(KnownFolder::System32, "notepad.exe", file);
  }
  // Explorer hands a URI to its scheme's handler, as the shell's open does.
  Status open_uri(const std::string& uri) const override {
    return start_in(KnownFolder::Windows, "explorer.exe", uri);
  }

 private:
  Status start_in(KnownFolder folder, const char* program, const std::string& argument) const {
    auto dir = ctx_.folders->path(folder);
    if (!dir) return make_error(std::string("no folder for ") + program);
    ProcessSpec spec;
    spec.program = winpath::join(*dir, program);
    spec.args = {argument};
    auto ignore = [](const std::string&) {};
    auto child = ctx_.processes->start(spec, ignore, ignore);
    if (!child) return std::move(child).take_error();
    // Not awaited; reaped on a thread of its own.
    std::thread([c = std::move(*child)]() mutable { c->wait(); }).detach();
    return Status::success();
  }

  const Context& ctx_;
};

}  // namespace

std::unique_ptr<ShellOpen> make_shell_open(const Context& ctx) {
  return std::make_unique<StandInShellOpen>(ctx);
}

}  // namespace corvantix::platform
