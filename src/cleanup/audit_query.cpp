/*
 * Serves the audit screen and the CSV export, both from a fresh read of the whole log through
 * read_audit_log. A query turns the list newest first, gathers the distinct actions, then filters
 * and counts in one pass while moving the requested page into the answer. The export keeps the
 * order of the file and builds the complete text in memory before a single write.
 */
#include "cleanup/audit_query.h"

#include <algorithm>

#include "cleanup/unicode_lower.h"

namespace corvantix::cleanup {

namespace {

// Expects the query already lowered, which the caller does once for all entries. Both filters have
// to pass.
bool passes(const AuditEntry& entry, const std::optional<std::string>& action_filter,
            const std::string& lowered_query) {
  if (action_filter && !action_filter->empty() && *action_filter != entry.action) return false;
  if (lowered_query.empty()) return true;
  return unicode_lower(entry.target).find(lowered_query) != std::string::npos ||
         unicode_lower(entry.action).find(lowered_query) != std::string::npos;
}

}  // namespace

AuditLogQuery query_audit_log(const platform::Context& ctx, std::uint64_t limit,
                              std::uint64_t offset, const std::optional<std::string>& action_filter,
                              const std::optional<std::string>& query) {
  std::vector<AuditEntry> all = read_audit_log(ctx);
  std::reverse(all.begin(), all.end());

  AuditLogQuery answer;
  // Gathered before the filter loop, which moves entries out of the list, and so independent of
  // the filters. Sorting comes first because std::unique drops only neighbouring duplicates.
  for (const AuditEntry& entry : all) answer.actions.push_back(entry.action);
  std::sort(answer.actions.begin(), answer.actions.end());
  answer.actions.erase(std::unique(answer.actions.begin(), answer.actions.end()),
                       answer.actions.end());

  const std::string lowered_query = query ? unicode_lower(*query) : std::string();
  const std::uint64_t wanted = limit == 0 ? 1 : limit;
  for (AuditEntry& entry : all) {
    if (!passes(entry, action_filter, lowered_query)) continue;
    // Counting goes on after the page is full, so total covers every match. With offset 2 and
    // limit 2, positions 2 and 3 are taken. Testing position >= offset first keeps the subtraction
    // from wrapping, and subtracting avoids the overflow that offset + wanted could have.
    const std::uint64_t position = answer.total++;
    if (position >= offset && position - offset < wanted) {
      answer.entries.push_back(std::move(entry));
    }
  }
  return answer;
}

std::string csv_field(std::string_view value) {
  if (value.find_first_of(",\"\n") == std::string_view::npos) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    // Doubles an inner quote: a "b" comes out as "a ""b""".
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string csv_text_cell(std::string_view value) {
  if (!value.empty() &&
      std::string_view("=+-@\t\r").find(value.front()) != std::string_view::npos) {
    // The apostrophe goes on before the quoting and so lands inside the quotes: =A1,B1 becomes
    // "'=A1,B1".
    return csv_field("'" + std::string(value));
  }
  return csv_field(value);
}

Result<std::uint64_t> export_audit_log_csv(const platform::Context& ctx,
                                           const std::string& target) {
  const std::vector<AuditEntry> entries = read_audit_log(ctx);
  std::string text = "timestamp,action,target,bytes,ok,error\n";
  for (const AuditEntry& e : entries) {
    // The number and the true or false need no quoting, as they cannot hold a comma or a quote. An
    // absent error becomes an empty cell, which keeps six columns in each row.
    text += csv_text_cell(e.ts) + "," + csv_text_cell(e.action) + "," + csv_text_cell(e.target) +
            "," + std::to_string(e.bytes) + "," + (e.ok ? "true" : "false") + "," +
            csv_text_cell(e.error.value_or("")) + "\n";
  }
  if (Status written = ctx.fs->write_file(target, text); !written) {
    return make_error(written.error());
  }
  return static_cast<std::uint64_t>(entries.size());
}

}  // namespace corvantix::cleanup
