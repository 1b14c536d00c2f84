#include "apps/path_key.h"

#include "core/text.h"

namespace corvantix::apps {

std::string path_key(std::string_view text) {
  std::string out = ascii_lower(text);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

bool is_remote_form(std::string_view path) {
  auto sep = [](char c) { return c == '\\' || c == '/'; };
  return path.size() >= 2 && sep(path[0]) && sep(path[1]);
}

}  // namespace corvantix::apps
