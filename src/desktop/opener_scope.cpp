#include "desktop/opener_scope.h"

#include <array>

#include "core/text.h"

namespace corvantix::desktop {

bool url_in_opener_scope(std::string_view url) {
  // Each pattern is a fixed prefix followed by "*", which matches anything.
  constexpr std::array<std::string_view, 4> kPrefixes = {"http://", "https://", "mailto:", "tel:"};
  for (std::string_view prefix : kPrefixes) {
    if (starts_with_ignore_ascii_case(url, prefix)) return true;
  }
  return false;
}

}  // namespace corvantix::desktop
