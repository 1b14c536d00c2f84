/*
 * Builds the PowerShell text that launches the worker, and turns the lines that text prints into
 * an outcome. A LaunchTranscript is fed through add_line, which only records values; decision()
 * weighs them afterwards, so it is meant to be asked once the output has ended.
 */
#include "elevated/launch_script.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "common/powershell_literal.h"
#include "common/script_slots.h"
#include "core/text.h"

namespace corvantix::elevated {

std::string compose_launch_script(std::string_view executable, std::string_view task_path,
                                  std::string_view digest) {
  return fill_script_slots(
      launch_worker_script(),
      {{"'WORKER_PROGRAM'", powershell_single_quoted(executable)},
       {"'TASK_ARGUMENT'", powershell_single_quoted("\"" + std::string(task_path) + "\"")},
       {"'TASK_DIGEST'", powershell_single_quoted(digest)}});
}

namespace {

// An optional sign, then decimal digits only; none for anything else or out of range.
template <class Int>
std::optional<Int> parse_signed(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Only one sign is taken off, so "+-5" and a lone "-" both give none.
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  const auto max = static_cast<std::uint64_t>(std::numeric_limits<Int>::max());
  if (negative) {
    if (magnitude > max + 1) return std::nullopt;
    // The negative range reaches one further than the positive. For a 32-bit result, "-2147483648"
    // has magnitude 2147483648; taking 1 off before negating and again after it gives the minimum
    // without overflowing on the way, and "-0" still comes out as 0.
    return static_cast<Int>(-static_cast<std::int64_t>(magnitude - 1) - 1);
  }
  if (magnitude > max) return std::nullopt;
  return static_cast<Int>(magnitude);
}

}  // namespace

void LaunchTranscript::add_line(std::string_view raw) {
  if (ended_) return;
  if (!is_valid_utf8(raw)) {
    ended_ = true;
    return;
  }
  // The UTF-8 console that the script switches to may lead its output with a byte-order
  // mark, which would hide the first line's word.
  if (first_line_ && raw.starts_with(kUtf8Bom)) raw.remove_prefix(kUtf8Bom.size());
  first_line_ = false;
  const std::string line = trim_unicode(raw);
  const std::string_view view = line;
  if (view.starts_with("PID:")) return;
  if (view.starts_with("EXIT:")) {
    // A code outside the signed 32-bit range counts as unreadable too: "EXIT:3221225786" is stored
    // as -1. A later EXIT line replaces an earlier one.
    exit_code_ = parse_signed<std::int32_t>(trim_unicode(view.substr(5))).value_or(-1);
  } else if (view.starts_with("ERRCODE:")) {
    // An unreadable code leaves this empty, which does not equal kPromptDeclinedCode, so
    // decision() then goes by the message text alone.
    error_code_ = parse_signed<std::int64_t>(trim_unicode(view.substr(8)));
  } else if (view.starts_with("ERR:")) {
    error_ = trim_unicode(view.substr(4));
  }
}

std::optional<ElevatedRunError> LaunchTranscript::decision() const {
  // Only an ERR line opens this branch. An ERRCODE line without one is not looked at, and the exit
  // code decides.
  if (error_) {
    if (error_code_ == kPromptDeclinedCode ||
        ascii_lower(*error_).find("cancel") != std::string::npos) {
      return ElevatedRunError::user_declined();
    }
    return ElevatedRunError::launch_failed(*error_);
  }
  if (!exit_code_) return ElevatedRunError::launch_failed("elevated wrapper produced no EXIT line");
  if (*exit_code_ != 0) return ElevatedRunError::worker_failed(*exit_code_);
  return std::nullopt;
}

}  // namespace corvantix::elevated
