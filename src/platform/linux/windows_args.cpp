#include "platform/linux/windows_args.h"

namespace corvantix::platform::linux_standin {

std::vector<std::string> split_windows_args(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  bool started = false;  // "" is an argument of its own, though empty
  bool quoted = false;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (started) out.push_back(std::move(current));
      current.clear();
      started = false;
      ++i;
      continue;
    }
    started = true;
    if (c == '\\') {
      size_t n = 0;
      while (i < text.size() && text[i] == '\\') {
        ++n;
        ++i;
      }
      if (i < text.size() && text[i] == '"') {
        // 2n backslashes and a quote: n backslashes and a delimiter;
        // 2n + 1: n backslashes and a literal quote.
        current.append(n / 2, '\\');
        if (n % 2 == 1) {
          current.push_back('"');
          ++i;
        }
      } else {
        current.append(n, '\\');
      }
      continue;
    }
    if (c == '"') {
      ++i;
      if (quoted && i < text.size() && text[i] == '"') {
        // A doubled quote inside quotes is one literal quote and ends the quoted part.
        current.push_back('"');
        ++i;
        quoted = false;
      } else {
        quoted = !quoted;
      }
      continue;
    }
    current.push_back(c);
    ++i;
  }
  if (started) out.push_back(std::move(current));
  return out;
}

}  // namespace corvantix::platform::linux_standin
