#pragma once
// Two file names compared as Windows compares them: code point by code point after the
// simple upper-case mapping, so "Drift" and "DRIFT" are one name and "ß" is not "SS".
#include <string_view>
#include <vector>

#include "core/text.h"
#include "core/unicode_case.h"

namespace corvantix::health {

inline bool windows_names_equal(std::string_view a, std::string_view b) {
  const std::vector<char32_t> x = chars_to_vec(a);
  const std::vector<char32_t> y = chars_to_vec(b);
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (simple_upper(x[i]) != simple_upper(y[i])) return false;
  }
  return true;
}

}  // namespace corvantix::health
