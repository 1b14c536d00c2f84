#pragma once
// Process environment port.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvantix::platform {

class Environment {
 public:
  virtual ~Environment() = default;
  // Unresolved when not set or not valid Unicode. Names compare as the platform
  // does (case-insensitively on Windows).
  virtual std::optional<std::string> get(const std::string& name) const = 0;
  virtual void set(const std::string& name, const std::string& value) = 0;
  virtual void unset(const std::string& name) = 0;
  virtual std::vector<std::pair<std::string, std::string>> all() const = 0;
};

}  // namespace corvantix::platform
