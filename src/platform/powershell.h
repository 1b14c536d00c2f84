#pragma once
// PowerShell port: starts Windows PowerShell (or pwsh) without a window.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "platform/process.h"

namespace corvantix::platform {

enum class PowerShellFlavor { Windows, Core };

struct PowerShellRequest {
  PowerShellFlavor flavor = PowerShellFlavor::Windows;
  // Arguments after "-NoProfile -NonInteractive -ExecutionPolicy Bypass".
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
};

class PowerShell {
 public:
  virtual ~PowerShell() = default;
  // An error when the interpreter cannot be started.
  virtual Result<ProcessOutput> run(const PowerShellRequest& request) const = 0;
};

}  // namespace corvantix::platform
