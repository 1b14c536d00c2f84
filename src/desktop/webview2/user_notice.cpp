/*
 * Looks for a console or a usable standard error handle, and puts the text in a blocking message
 * box only when neither is found.
 */
#include "desktop/webview2/user_notice.h"

#include <windows.h>

#include <string>

#include "platform/win32/wide.h"

namespace corvantix::desktop::webview2 {

// The Win32 helpers of the ports: wide strings, system errors, COM pointers.
using namespace platform::win32;

bool standard_error_is_seen() {
  if (GetConsoleWindow() != nullptr) return true;
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return false;
  // GetFileType also gives FILE_TYPE_UNKNOWN when it fails, so a handle that is no longer valid
  // counts as not seen.
  return GetFileType(error) != FILE_TYPE_UNKNOWN;
}

bool tell_user_unless_console(std::string_view text) {
  if (standard_error_is_seen()) return false;
  const std::wstring message = to_wide(text);
  MessageBoxW(nullptr, message.c_str(), L"Corvantix", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  return true;
}

}  // namespace corvantix::desktop::webview2
