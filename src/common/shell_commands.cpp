#include "common/shell_commands.h"

#include <thread>

#include "common/data_dir.h"
#include "common/elevation.h"
#include "core/winpath.h"

namespace corvantix {

// Explorer by its full path: a bare name would run whatever "explorer.exe" the
// program search finds first, the current folder included.
void show_in_explorer(const platform::Context& ctx, const std::string& folder) {
  auto windows = ctx.folders->path(platform::KnownFolder::Windows);
  if (!windows) return;
  platform::ProcessSpec spec;
  spec.program = winpath::join(*windows, "explorer.exe");
  spec.args = {folder};
  auto ignore = [](const std::string&) {};
  auto child = ctx.processes->start(spec, ignore, ignore);
  if (!child) return;
  // Not awaited by the caller; the child is reaped on a thread of its own.
  std::thread([c = std::move(*child)]() mutable { c->wait(); }).detach();
}

bool is_elevated() { return is_process_elevated(); }

Result<std::string> open_data_folder(const platform::Context& ctx) {
  auto dir = data_dir(ctx);
  if (!dir) return make_error("no local data dir");
  if (Status s = ctx.fs->create_directories(*dir); !s) return make_error(s.error());
  show_in_explorer(ctx, *dir);
  return *dir;
}

}  // namespace corvantix
