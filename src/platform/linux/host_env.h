#pragma once
// The host process environment behind one lock: glibc's getenv is not safe against a
// concurrent setenv, so every reader and writer in the stand-ins goes through here.
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvantix::platform::linux_standin {

// Held by anything else that reads the environment inside libc (tzset reads TZ).
std::mutex& host_env_mutex();

std::optional<std::string> host_getenv(const std::string& name);
void host_setenv(const std::string& name, const std::string& value);
void host_unsetenv(const std::string& name);
// Every "NAME=value" entry, in the order of the process environment.
std::vector<std::pair<std::string, std::string>> host_environment();

}  // namespace corvantix::platform::linux_standin
