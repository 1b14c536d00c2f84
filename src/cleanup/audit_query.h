#pragma once
// What the audit-log screen reads: a filtered page of the log, newest first, and the
// whole log as CSV.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cleanup/audit_log.h"
#include "core/result.h"
#include "platform/context.h"
#include "wire/record.h"

namespace corvantix::cleanup {

struct AuditLogQuery {
  std::uint64_t total = 0;           // entries that passed the filters, before paging
  std::vector<AuditEntry> entries;   // the page, newest first
  std::vector<std::string> actions;  // every distinct action of the whole log, sorted

  bool operator==(const AuditLogQuery&) const = default;
};

// The page of `limit` entries (0 counts as 1) after `offset` of those that pass: an
// entry passes when `action_filter` is absent, empty or its action byte for byte, and
// when `query` is absent, empty, or found in its target or action, letter case ignored
// (full Unicode lower-casing, the query not trimmed).
AuditLogQuery query_audit_log(const platform::Context& ctx, std::uint64_t limit,
                              std::uint64_t offset, const std::optional<std::string>& action_filter,
                              const std::optional<std::string>& query);

// The value in double quotes, inner double quotes doubled, when it holds a comma, a
// double quote or a line feed; otherwise unchanged.
std::string csv_field(std::string_view value);

// A text cell of the export: one that begins with "=", "+", "-", "@", a tab or a
// carriage return gets a leading "'" first, so that a spreadsheet shows it as text
// instead of running it as a formula; then csv_field.
std::string csv_text_cell(std::string_view value);

// The whole log, oldest first, as "timestamp,action,target,bytes,ok,error" and one line
// per entry; `target` is created or replaced at once. Answers the number of entries;
// the error is the system's text of the failed write.
Result<std::uint64_t> export_audit_log_csv(const platform::Context& ctx, const std::string& target);

}  // namespace corvantix::cleanup

namespace corvantix::wire {

template <>
struct Record<cleanup::AuditLogQuery> {
  static constexpr std::string_view name = "AuditLogQuery";
  static constexpr auto fields =
      std::make_tuple(field("total", &cleanup::AuditLogQuery::total),
                      field("entries", &cleanup::AuditLogQuery::entries),
                      field("actions", &cleanup::AuditLogQuery::actions));
};

}  // namespace corvantix::wire
