/*
 * Carries forensic times through JSON as formatted strings, leaving both parsing and formatting to
 * the forensic time functions.
 */
#include "forensics/artifact_record.h"

#include <nlohmann/json.hpp>

namespace corvantix::wire {

bool Codec<forensics::UtcTime>::decode(const Json& v, forensics::UtcTime& out, DecodeError& err) {
  if (!v.is_string()) return detail::fail_type(v, "a formatted date and time string", err);
  Result<forensics::UtcTime> parsed =
      forensics::parse_forensic_time(v.get_ref<const std::string&>());
  // The parser's message is passed on, and the caller's time keeps its old value.
  if (!parsed) {
    err.message = parsed.error();
    return false;
  }
  out = *parsed;
  return true;
}

void Codec<forensics::UtcTime>::encode(const forensics::UtcTime& v, Sink& sink) {
  sink.string(forensics::format_forensic_time(v));
}

}  // namespace corvantix::wire
