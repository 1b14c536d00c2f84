/*
 * Turns a numeric Windows locale identifier into its name, such as 1033 into "en-US", or into
 * nothing when Windows gives none.
 */
#include "platform/locale_names.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace corvantix::platform {

std::optional<std::string> locale_name_from_lcid(std::uint32_t lcid) {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const int n = LCIDToLocaleName(static_cast<LCID>(lcid), name, LOCALE_NAME_MAX_LENGTH, 0);
  // The count includes the terminator: 0 is a failure and 1 an empty name.
  if (n <= 1) return std::nullopt;
  return win32::from_wide(std::wstring_view(name, static_cast<std::size_t>(n - 1)));
}

}  // namespace corvantix::platform
