/*
 * Rewrites and classifies path texts by their prefixes; the network test folds its input through
 * path_key first, so it compares only lower case and backslashes.
 */
#include "duplicates/network_path.h"

#include "cleanup/path_safety.h"
#include "core/text.h"

namespace corvantix::duplicates {

std::string strip_verbatim_prefix(std::string_view path) {
  std::string text = utf8_lossy(path);
  // Must precede the shorter prefix, which also matches: \\?\UNC\srv\a becomes \\srv\a, not
  // UNC\srv\a.
  if (text.starts_with("\\\\?\\UNC\\")) return "\\\\" + text.substr(8);
  if (text.starts_with("\\\\?\\")) return text.substr(4);
  return text;
}

std::string path_key(std::string_view text) {
  std::string key = ascii_lower(text);
  for (char& c : key) {
    if (c == '/') c = '\\';
  }
  return key;
}

bool is_network_path(const platform::Context& ctx, std::string_view path) {
  const std::string key = path_key(utf8_lossy(path));
  std::string_view rest = key;
  if (rest.size() < 2) return false;
  if (rest.starts_with("\\\\?\\unc\\")) return true;
  // Removed before the two-backslash test below, which would otherwise take the local \\?\c:\a for
  // a network path.
  if (rest.starts_with("\\\\?\\")) {
    rest.remove_prefix(4);
    if (rest.size() < 2) return false;
  }
  if (rest.starts_with("\\\\")) return true;
  const bool letter = rest[0] >= 'a' && rest[0] <= 'z';
  return letter && rest[1] == ':' &&
         cleanup::is_network_drive(rest[0], cleanup::remote_drive_query(ctx));
}

}  // namespace corvantix::duplicates
