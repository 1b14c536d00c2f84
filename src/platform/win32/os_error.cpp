/*
 * Turns Win32 error codes into message texts that end in the code, and recognises "not found"
 * errors from such a text. Each Error made here passes through os_error_text, whose suffix keeps
 * the number available after the code itself is gone.
 */
#include "platform/win32/os_error.h"

#include "core/text.h"
#include "platform/os_error_kind.h"
#include "platform/win32/wide.h"

namespace corvantix::platform::win32 {

std::string system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  const DWORD length =
      FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  // System messages usually end in a line break; trimming lets the suffix follow on the same line.
  if (length > 0 && buffer != nullptr) message = trim_unicode(from_wide({buffer, length}));
  if (buffer != nullptr) LocalFree(buffer);
  return message;
}

std::string os_error_text(DWORD code) {
  std::string message = system_message(code);
  if (message.empty()) message = "Unknown error";
  return message + " (os error " + std::to_string(code) + ")";
}

Error os_error(DWORD code) { return make_error(os_error_text(code)); }

// Call it straight after the failure, before another call can replace the thread's last error.
Error last_os_error() { return os_error(GetLastError()); }

}  // namespace corvantix::platform::win32

namespace corvantix::platform {

// Goes by the number, since the message wording depends on the system's language. A text without a
// code counts as a different error.
bool is_not_found_error(std::string_view error_text) {
  const std::optional<long> code = os_error_code(error_text);
  return code && (*code == ERROR_FILE_NOT_FOUND || *code == ERROR_PATH_NOT_FOUND);
}

}  // namespace corvantix::platform
