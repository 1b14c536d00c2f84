/*
 * Turns paths into comparison keys and admits only drive-absolute ones to probing; non-ASCII
 * letters keep their case.
 */
#include "apps/path_key.h"

#include "core/text.h"
#include "core/winpath.h"

namespace corvantix::apps {

std::string path_key(std::string_view text) {
  std::string out = ascii_lower(text);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

bool may_probe(std::string_view path) { return winpath::is_drive_absolute(path); }

}  // namespace corvantix::apps
