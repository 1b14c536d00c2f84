#include "elevated/run_error.h"

#include <cstdio>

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
  return "Elevated worker produced no result";
}

namespace {

std::string debug_quoted(const std::string& text) {
  std::string out = "\"";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out.push_back(ch);
        }
    }
  }
  return out + "\"";
}

}  // namespace

std::string elevated_run_error_debug(const ElevatedRunError& error) {
  using Kind = ElevatedRunError::Kind;
  switch (error.kind) {
    case Kind::UserDeclined:
      return "UserDeclined";
    case Kind::LaunchFailed:
      return "LaunchFailed(" + debug_quoted(error.text) + ")";
    case Kind::WorkerFailed:
      return "WorkerFailed(" + std::to_string(error.exit_code) + ")";
    case Kind::NoResult:
      return "NoResult";
    case Kind::Parse:
      return "Parse(" + debug_quoted(error.text) + ")";
    case Kind::Io:
      return "Io(" + debug_quoted(error.text) + ")";
  }
  return "NoResult";
}

}  // namespace corvantix::elevated
