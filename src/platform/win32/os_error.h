#pragma once
// Error texts of Win32 failures: the system's message, then " (os error N)".
#include <windows.h>

#include <string>

#include "core/result.h"

namespace corvantix::platform::win32 {

// The system's message for `code` (a Win32 error or an HRESULT), trimmed; empty when the
// system has none. The error texts below and the COM ones build on it.
std::string system_message(DWORD code);

std::string os_error_text(DWORD code);
Error os_error(DWORD code);
// The error of the calling thread's last failed call.
Error last_os_error();

}  // namespace corvantix::platform::win32
