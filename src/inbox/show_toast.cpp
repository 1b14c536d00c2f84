/*
 * Sends toasts through a port under the application identifier; one path returns the status, the
 * other reports a failure on standard error and carries on.
 */
#include "inbox/show_toast.h"

#include <cstdio>

#include "identity/app_id.h"

namespace corvantix::inbox {

Status try_show_toast(const platform::Toasts& toasts, const std::string& title,
                      const std::string& body) {
  return toasts.show(std::string(identity::kAppUserModelId), title, body);
}

void show_toast(const platform::Toasts& toasts, const std::string& title, const std::string& body) {
  Status shown = try_show_toast(toasts, title, body);
  if (shown) return;
  const std::string line = "[toast] show failed: " + shown.error() + " (title='" + title + "')\n";
  // Writing by length prints the line unchanged, so a percent sign in the title isn't taken for a
  // format.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void show_toast(const std::string& title, const std::string& body) {
  show_toast(system_toasts(), title, body);
}

const platform::Toasts& system_toasts() {
  static const std::unique_ptr<platform::Toasts> toasts = platform::make_system_toasts();
  return *toasts;
}

}  // namespace corvantix::inbox
