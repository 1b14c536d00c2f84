#pragma once
// Toasts under the application identifier: the outcome of runs without a window and
// the front-end's own notices.
#include <string>

#include "core/result.h"
#include "platform/toast.h"

namespace corvantix::inbox {

// Shows the toast and keeps the outcome (the headless run logs it).
Status try_show_toast(const platform::Toasts& toasts, const std::string& title,
                      const std::string& body);

// Shows the toast; a failure only writes "[toast] show failed: <error> (title='<title>')"
// and a line break to standard error.
void show_toast(const platform::Toasts& toasts, const std::string& title, const std::string& body);
// The same with the system's toasts.
void show_toast(const std::string& title, const std::string& body);

// The system's toast port, created once for the process.
const platform::Toasts& system_toasts();

}  // namespace corvantix::inbox
