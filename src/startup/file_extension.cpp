/*
 * Compares what follows a name's last dot with an extension given without its dot, so "a.tar.REG"
 * matches "reg".
 */
#include "startup/file_extension.h"

#include "core/text.h"

namespace corvantix::startup {

bool has_extension_ignoring_case(std::string_view name, std::string_view extension) {
  if (name == "..") return false;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return eq_ignore_ascii_case(name.substr(dot + 1), extension);
}

}  // namespace corvantix::startup
