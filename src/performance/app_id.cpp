/*
 * Builds a comparable key from an executable path and derives a short label from such a key.
 */
#include "performance/app_id.h"

#include <algorithm>

#include "core/unicode_case.h"

namespace corvantix::performance {

std::string normalize_app_id(std::string_view path) {
  std::string id(path);
  // Comes before the prefix tests, which look for backslashes: "//?/C:/Apps/X.exe" ends as
  // "c:\apps\x.exe".
  std::replace(id.begin(), id.end(), '/', '\\');
  if (id.starts_with("\\\\?\\")) id.erase(0, 4);
  if (id.starts_with("\\??\\")) id.erase(0, 4);
  return unicode_lower(id);
}

std::string lease_display_name(std::string_view app_id) {
  // Splits at backslashes alone, so it expects a normalised id; "c:\apps\tool.v2.exe" gives
  // "tool.v2".
  const std::size_t slash = app_id.find_last_of('\\');
  const std::string_view name = slash == std::string_view::npos ? app_id : app_id.substr(slash + 1);
  if (name.empty()) return std::string(app_id);
  if (name == "..") return std::string(name);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

}  // namespace corvantix::performance
