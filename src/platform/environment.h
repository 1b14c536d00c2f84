#pragma once
// Process environment port.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvantix::platform {

// What a variable holds: its value when it is set and valid Unicode; when it is set but
// not valid Unicode, the stored value as people can read it (quoted, what cannot be shown
// escaped: core/quoted_value.h) in `not_unicode`; neither when it is not set.
struct EnvironmentLookup {
  std::optional<std::string> value;
  std::optional<std::string> not_unicode;
};

class Environment {
 public:
  virtual ~Environment() = default;
  // Unresolved when not set or not valid Unicode. Names compare as the platform
  // does (case-insensitively on Windows).
  virtual std::optional<std::string> get(const std::string& name) const = 0;
  // The same, with "not set" told apart from "not valid Unicode". A port that holds only
  // valid values (a test's) keeps this default.
  virtual EnvironmentLookup lookup(const std::string& name) const { return {get(name), {}}; }
  virtual void set(const std::string& name, const std::string& value) = 0;
  virtual void unset(const std::string& name) = 0;
  virtual std::vector<std::pair<std::string, std::string>> all() const = 0;
};

}  // namespace corvantix::platform
