/*
 * Expands a leading "~" first and then replaces %NAME% pairs in one left-to-right pass, so a "%"
 * inside the profile path itself can also open a name.
 */
#include "modules/expand_path.h"

#include "core/unicode_case.h"

namespace corvantix {

std::string expand_path(const platform::Context& ctx, std::string_view text) {
  if (text.empty()) return {};
  std::string input(text);
  if (input.front() == '~') {
    if (auto profile = ctx.folders->path(platform::KnownFolder::Profile)) {
      input.replace(0, 1, *profile);
    }
  }
  std::string out;
  out.reserve(input.size());
  size_t i = 0;
  while (i < input.size()) {
    const size_t open = input.find('%', i);
    if (open == std::string::npos) {
      out.append(input, i, std::string::npos);
      break;
    }
    out.append(input, i, open - i);
    const size_t close = input.find('%', open + 1);
    if (close == std::string::npos) {
      out.append(input, open, std::string::npos);
      break;
    }
    const std::string name = input.substr(open + 1, close - open - 1);
    std::optional<std::string> value = ctx.env->get(name);
    if (!value) value = ctx.env->get(unicode_upper(name));
    if (value) {
      out += *value;
    } else {
      // The closing "%" is used up as well and cannot open the next name: with A unset, "%A%TEMP%"
      // comes back unchanged even when TEMP is set.
      out.append(input, open, close - open + 1);
    }
    i = close + 1;
  }
  return out;
}

}  // namespace corvantix
