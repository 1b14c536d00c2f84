#pragma once
// The forensic audit log: one line per page read, in the window, a run without a
// window and the elevated worker alike. Never rotated, trimmed or read back.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/context.h"

namespace corvantix::forensics {

// Appends {"ts","eventType":"forensic_read","artifactId","recordCount","durationMs",
// "ok"[,"error"]} and a line feed to "forensic-audit.log" in the data folder ("." when
// it cannot be resolved), in one append; every failure is ignored.
void append_forensic_audit(const platform::Context& ctx, std::string_view artifact_id,
                           std::chrono::system_clock::time_point started,
                           std::uint64_t record_count, std::uint64_t duration_ms, bool ok,
                           std::optional<std::string_view> error);

std::string forensic_audit_path(const platform::Context& ctx);

}  // namespace corvantix::forensics
