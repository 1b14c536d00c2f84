/*
 * Judges a read request by its shape alone and answers with nothing or one message; no file, clock
 * or environment is consulted. validate_read_request runs a chain of small checks that share no
 * state. An empty optional means passed, so the first text returned ends the chain. Optional parts
 * that are absent pass unexamined. Whether a scope path may really be walked is settled later, by
 * check_path_scope in the scanner's folder step.
 */
#include "forensics/request_validation.h"

#include <cstdio>

#include "core/text.h"
#include "core/unicode_class.h"

namespace corvantix::forensics {

namespace {

// The messages of check_artifact_id and check_cursor spell out 64 and 1024 as text, so a changed
// limit must be changed there as well.
constexpr std::size_t kMaxIdBytes = 64;
constexpr std::size_t kMaxScopePathBytes = 32768;
constexpr std::size_t kMaxCursorBytes = 1024;
constexpr std::int64_t kMaxWindowDays = 3650;

// Takes decoded characters, not bytes: 0x80 to 0x9F also occur as UTF-8 continuation bytes, so a
// bytewise test would refuse a plain "À" (C3 80).
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

std::optional<std::string> check_artifact_id(const std::string& id) {
  if (id.empty()) return "artifact_id is empty";
  if (id.size() > kMaxIdBytes) {
    return "artifact_id too long (" + std::to_string(id.size()) + " > 64)";
  }
  bool after_dash = true;  // a dash may not come first
  for (const char32_t c : chars_to_vec(id)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      after_dash = false;
    } else if (c == '-') {
      // Catches a leading dash and a doubled one: in "a--b" the first dash sets the flag and the
      // second finds it still set.
      if (after_dash) return "artifact_id has malformed dashes";
      after_dash = true;
    } else {
      return "artifact_id contains invalid char " + char_literal(c);
    }
  }
  // The loop only looks back from a dash, so "ab-" gets through it; back() is valid because an
  // empty id was refused above.
  if (id.back() == '-') return "artifact_id has trailing dash";
  return std::nullopt;
}

std::optional<std::string> check_window(const ArtifactQueryRequest& q) {
  if (!q.since || !q.until) return std::nullopt;
  if (!(*q.since < *q.until)) return "query.since must be strictly before query.until";
  // In seconds and nanoseconds: a span in nanoseconds alone stops at 292 years.
  std::int64_t seconds = q.until->seconds() - q.since->seconds();
  std::int64_t nanos =
      static_cast<std::int64_t>(q.until->nanos()) - static_cast<std::int64_t>(q.since->nanos());
  // Borrows a second so that nanos ends in 0 to 999999999: from 10.9 s to 12.1 s gives 2 s and
  // -800000000 ns, which becomes 1 s and 200000000 ns.
  if (nanos < 0) {
    --seconds;
    nanos += 1'000'000'000;
  }
  constexpr std::int64_t kSecondsPerDay = 86'400;
  const std::int64_t max_seconds = kMaxWindowDays * kSecondsPerDay;
  // The limit is 315360000 seconds; a span of exactly that passes and one nanosecond more does
  // not.
  if (seconds > max_seconds || (seconds == max_seconds && nanos > 0)) {
    return "query window too wide (" + std::to_string(seconds / kSecondsPerDay) + " days > max " +
           std::to_string(kMaxWindowDays) + ")";
  }
  return std::nullopt;
}

std::optional<std::string> check_scope(const std::optional<ScopeRequestPayload>& scope) {
  if (!scope) return std::nullopt;
  if (const auto* named = std::get_if<NamedScope>(&*scope)) {
    if (named->id.empty() || named->id.size() > kMaxIdBytes) return "scope.id length out of range";
    for (const char c : named->id) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
      if (!ok) return "scope.id contains invalid characters";
    }
    return std::nullopt;
  }
  const std::string& path = std::get<PathScope>(*scope).path;
  if (path.empty()) return "scope.path is empty";
  if (path.size() > kMaxScopePathBytes) return "scope.path is implausibly long";
  // A std::string can hold a NUL in its middle, where an API taking a C string would stop and see
  // a shorter path than the one checked.
  if (path.find('\0') != std::string::npos) return "scope.path contains NUL";
  return std::nullopt;
}

std::optional<std::string> check_limits(const ReadLimitsRequest& limits) {
  if (limits.max_records == 0) return "limits.max_records must be > 0";
  if (limits.max_records > kMaxRecordsHardCap) {
    return "limits.max_records " + std::to_string(limits.max_records) + " exceeds hard cap " +
           std::to_string(kMaxRecordsHardCap);
  }
  if (limits.timeout_ms == 0) return "limits.timeout_ms must be > 0";
  if (limits.timeout_ms > kTimeoutMsHardCap) {
    return "limits.timeout_ms " + std::to_string(limits.timeout_ms) + " exceeds hard cap " +
           std::to_string(kTimeoutMsHardCap);
  }
  return std::nullopt;
}

std::optional<std::string> check_cursor(const std::optional<std::string>& cursor) {
  if (!cursor) return std::nullopt;
  if (cursor->empty()) return "cursor present but empty";
  if (cursor->size() > kMaxCursorBytes) {
    return "cursor too long (" + std::to_string(cursor->size()) + " > 1024)";
  }
  for (const char32_t c : chars_to_vec(*cursor)) {
    if (is_white_space(c) || is_control(c))
      return "cursor contains whitespace or control characters";
  }
  return std::nullopt;
}

}  // namespace

std::string char_literal(char32_t c) {
  switch (c) {
    case '\t':
      return "'\\t'";
    case '\r':
      return "'\\r'";
    case '\n':
      return "'\\n'";
    case '\\':
      return "'\\\\'";
    case '\'':
      return "'\\''";
    case 0:
      return "'\\0'";
    default:
      break;
  }
  if (!is_printable(c) || is_combining_mark(c)) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "'\\u{%x}'", static_cast<unsigned>(c));
    return buf;
  }
  std::string out = "'";
  append_utf8(out, c);
  out.push_back('\'');
  return out;
}

std::optional<std::string> validate_read_request(const ForensicReadRequest& request) {
  if (auto failed = check_artifact_id(request.artifact_id)) return failed;
  if (auto failed = check_window(request.query)) return failed;
  if (auto failed = check_scope(request.query.scope)) return failed;
  if (auto failed = check_limits(request.limits)) return failed;
  return check_cursor(request.cursor);
}

}  // namespace corvantix::forensics
