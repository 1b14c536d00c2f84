#pragma once
// The start mode, chosen from the first command-line argument alone.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantix::app {

inline constexpr std::string_view kElevatedWorkerSwitch = "--elevated-worker";
inline constexpr std::string_view kRunPipelineSwitch = "--run-pipeline";

// Exit code of a switch given without its value.
inline constexpr int kMissingValueExitCode = 64;

enum class StartMode { window, headless, elevated_worker, missing_value };

struct StartChoice {
  StartMode mode = StartMode::window;
  // The pipeline id (headless) or the task file path (elevated worker).
  std::string value;
  // Elevated worker: the digest of the task file that follows its path, when given.
  std::optional<std::string> digest;
  // For missing_value: the line for standard error, without its line break.
  std::string_view message;
};

// `args` as the process got them, the program first. Only the switch (compared byte for
// byte) and the value after it count (for the elevated worker also the digest after the
// path); anything further is ignored, and any other first argument, or none, starts the
// window.
StartChoice choose_start_mode(const std::vector<std::string>& args);

}  // namespace corvantix::app
