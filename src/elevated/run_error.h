#pragma once
// Why an elevated run gave no results, and the texts callers show for it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "elevated/task_files.h"

namespace corvantix::elevated {

struct ElevatedRunError {
  enum class Kind { UserDeclined, LaunchFailed, WorkerFailed, NoResult, Parse, Io };
  Kind kind = Kind::NoResult;
  std::string text;            // LaunchFailed, Parse, Io
  std::int32_t exit_code = 0;  // WorkerFailed

  static ElevatedRunError user_declined() { return {Kind::UserDeclined, {}, 0}; }
  static ElevatedRunError launch_failed(std::string text) {
    return {Kind::LaunchFailed, std::move(text), 0};
  }
  static ElevatedRunError worker_failed(std::int32_t code) {
    return {Kind::WorkerFailed, {}, code};
  }
  static ElevatedRunError no_result() { return {Kind::NoResult, {}, 0}; }
  static ElevatedRunError parse(std::string text) { return {Kind::Parse, std::move(text), 0}; }
  static ElevatedRunError io(std::string text) { return {Kind::Io, std::move(text), 0}; }

  bool operator==(const ElevatedRunError&) const = default;
};

// "Elevation cancelled (UAC declined)", "Failed to launch elevated worker: <text>",
// "Elevated worker exited with code <n>", "Elevated worker produced no result",
// "Cannot parse elevated worker result: <text>", "I/O error: <text>".
std::string format_elevated_run_error(const ElevatedRunError& error);

// The variant's name, and its value in parentheses where it has one: a number in decimal,
// a text in double quotes with quotes, backslashes and control characters escaped.
std::string elevated_run_error_debug(const ElevatedRunError& error);

// What one call gives back: the results as the worker wrote them, or why there are none.
struct ElevatedRunResult {
  std::vector<ElevatedResult> results;
  std::optional<ElevatedRunError> error;
  bool ok() const { return !error.has_value(); }
};

}  // namespace corvantix::elevated
