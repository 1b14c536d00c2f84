#pragma once
// Runs one probe script with Windows PowerShell and gives back what it printed.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/context.h"

namespace corvantix::health {

inline constexpr std::chrono::milliseconds kProbeTimeLimit{30'000};

// "<System32>\WindowsPowerShell\v1.0\powershell.exe -NoProfile -NonInteractive
// -ExecutionPolicy Bypass -Command <script>" without a window; standard error is thrown
// away. None when it cannot be started, has not ended within `limit` (its process tree
// is killed then), ends with another code than 0 or prints text that is not UTF-8; else the
// output without one leading byte-order mark, trimmed.
std::optional<std::string> run_probe_script(const platform::Context& ctx, std::string_view script,
                                            std::chrono::milliseconds limit = kProbeTimeLimit);

}  // namespace corvantix::health
