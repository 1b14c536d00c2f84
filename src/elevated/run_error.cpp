/*
 * Turns an ElevatedRunError into text in two ways: a sentence to show to the user, and a compact
 * form that names the variant. Both switch on the kind and read only the member which that kind
 * fills, so a new kind needs a case in each.
 */
#include "elevated/run_error.h"

#include "wire/debug_quoted.h"

namespace corvantix::elevated {

std::string format_elevated_run_error(const ElevatedRunError& error) {
  using Kind = ElevatedRunError::Kind;
  switch (error.kind) {
    case Kind::UserDeclined:
      return "Elevation cancelled (UAC declined)";
    case Kind::LaunchFailed:
      return "Failed to launch elevated worker: " + error.text;
    case Kind::WorkerFailed:
      return "Elevated worker exited with code " + std::to_string(error.exit_code);
    case Kind::NoResult:
      return "Elevated worker produced no result";
    case Kind::Parse:
      return "Cannot parse elevated worker result: " + error.text;
    case Kind::Io:
      return "I/O error: " + error.text;
  }
  // Reached only when kind holds none of the named values; it then reads as NoResult. Having no
  // default label lets a compiler warn about a kind without a case.
  return "Elevated worker produced no result";
}

std::string elevated_run_error_debug(const ElevatedRunError& error) {
  using Kind = ElevatedRunError::Kind;
  switch (error.kind) {
    case Kind::UserDeclined:
      return "UserDeclined";
    case Kind::LaunchFailed:
      return "LaunchFailed(" + wire::debug_quoted(error.text) + ")";
    case Kind::WorkerFailed:
      return "WorkerFailed(" + std::to_string(error.exit_code) + ")";
    case Kind::NoResult:
      return "NoResult";
    case Kind::Parse:
      return "Parse(" + wire::debug_quoted(error.text) + ")";
    case Kind::Io:
      return "Io(" + wire::debug_quoted(error.text) + ")";
  }
  return "NoResult";
}

}  // namespace corvantix::elevated
