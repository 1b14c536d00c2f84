/*
 * Wraps the process environment so that values leave as copies and changes go in under one shared
 * mutex.
 */
#include "platform/linux/host_env.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace corvantix::platform::linux_standin {

// A function-local static is built on first use, so other static initialisers can lock it too.
std::mutex& host_env_mutex() {
  static std::mutex m;
  return m;
}

std::optional<std::string> host_getenv(const std::string& name) {
  std::lock_guard lock(host_env_mutex());
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  // The copy is made under the lock, since a later setenv may invalidate getenv's pointer.
  return std::string(v);
}

void host_setenv(const std::string& name, const std::string& value) {
  std::lock_guard lock(host_env_mutex());
  ::setenv(name.c_str(), value.c_str(), 1);
}

void host_unsetenv(const std::string& name) {
  std::lock_guard lock(host_env_mutex());
  ::unsetenv(name.c_str());
}

std::vector<std::pair<std::string, std::string>> host_environment() {
  std::lock_guard lock(host_env_mutex());
  std::vector<std::pair<std::string, std::string>> out;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    // Splits at the first '=': "A=b=c" gives "A" and "b=c".
    if (eq == nullptr || eq == *e) continue;
    out.emplace_back(std::string(*e, static_cast<size_t>(eq - *e)), std::string(eq + 1));
  }
  return out;
}

}  // namespace corvantix::platform::linux_standin
