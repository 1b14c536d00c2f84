/*
 * Writes one JSON line about a finished read to the log file in the data folder.
 * append_forensic_audit fills an AuditLine, the Record specialisation names its keys and their
 * order for the wire encoder, and data_folder supplies the directory that is created first and
 * then written to.
 */
#include "forensics/forensic_audit.h"

#include "common/data_dir.h"
#include "core/winpath.h"
#include "wire/record.h"
#include "wire/time_text.h"

namespace corvantix::forensics {

namespace {

struct AuditLine {
  std::string ts;
  std::string event_type = "forensic_read";
  std::string artifact_id;
  std::uint64_t record_count = 0;
  std::uint64_t duration_ms = 0;
  bool ok = false;
  std::optional<std::string> error;
};

}  // namespace

}  // namespace corvantix::forensics

namespace corvantix::wire {

// Has to be declared before wire::encode is used on an AuditLine, and in the namespace of Record,
// so the forensics namespace is closed and reopened around it. An absent error leaves its key out
// of the line.
template <>
struct Record<forensics::AuditLine> {
  using R = forensics::AuditLine;
  static constexpr std::string_view name = "AuditLine";
  static constexpr auto fields = std::make_tuple(
      field("ts", &R::ts), field("eventType", &R::event_type), field("artifactId", &R::artifact_id),
      field("recordCount", &R::record_count), field("durationMs", &R::duration_ms),
      field("ok", &R::ok), field("error", &R::error).skip_if_absent());
};

}  // namespace corvantix::wire

namespace corvantix::forensics {

namespace {

std::string data_folder(const platform::Context& ctx) { return data_dir(ctx).value_or("."); }

}  // namespace

std::string forensic_audit_path(const platform::Context& ctx) {
  return winpath::join(data_folder(ctx), "forensic-audit.log");
}

void append_forensic_audit(const platform::Context& ctx, std::string_view artifact_id,
                           std::chrono::system_clock::time_point started,
                           std::uint64_t record_count, std::uint64_t duration_ms, bool ok,
                           std::optional<std::string_view> error) {
  AuditLine line;
  // The line carries the time the read started, not the time of the append.
  line.ts =
      wire::format_time_offset(std::chrono::time_point_cast<std::chrono::nanoseconds>(started));
  line.artifact_id = artifact_id;
  line.record_count = record_count;
  line.duration_ms = duration_ms;
  line.ok = ok;
  // An error passed together with ok true is dropped; a failure without a text gives ok false and
  // no error key.
  if (!ok && error) line.error = std::string(*error);
  (void)ctx.fs->create_directories(data_folder(ctx));
  (void)ctx.fs->append_file(forensic_audit_path(ctx), wire::encode(line) + "\n");
}

}  // namespace corvantix::forensics
