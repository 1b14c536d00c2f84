/*
 * Carries a read request from validation to an audited page. Both public entry points go through
 * audited_read, which times the read, calls read_page and then applies a finishing step that
 * either moves the page out or writes it as JSON. read_page looks the collector up under the
 * registry lock and picks the road: the elevated worker, whose JSON answer is rebuilt into
 * records, or a collector run here into a PageSink. Ordinary failures travel back as error texts;
 * exceptions are audited and rethrown.
 */
#include "forensics/page_read.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "common/elevation.h"
#include "forensics/elevated_read.h"
#include "forensics/forensic_audit.h"
#include "forensics/intern_text.h"
#include "forensics/page_json.h"
#include "forensics/page_sink.h"

namespace corvantix::forensics {

namespace {

CollectContext context_of(const ForensicReadRequest& request, bool elevated,
                          const platform::Context& ports) {
  CollectContext c;
  c.ports = &ports;
  c.query.scope = request.query.scope;
  c.query.since = request.query.since;
  c.query.until = request.query.until;
  c.query.include_undated = request.query.include_undated;
  c.limits.max_records = request.limits.max_records;
  c.limits.timeout_ms = request.limits.timeout_ms;
  c.elevated = elevated;
  return c;
}

// The page that the worker's own read produced, its texts made process-lifetime.
Result<Wire> read_elevated(const ReadEnv& env, const ForensicReadRequest& request) {
  Result<std::vector<ElevatedAnswer>> answers = env.run_elevated(request);
  if (!answers) return make_error(answers.error());
  if (answers->empty()) return make_error("elevated worker returned no results");
  ElevatedAnswer& first = answers->front();
  if (!first.ok) return make_error("elevated read failed: " + first.message);
  Result<WirePage> parsed = parse_wire_page(first.message);
  if (!parsed) return make_error("parse worker json: " + parsed.error());
  Wire page;
  page.records.reserve(parsed->records.size());
  for (RecordWire& r : parsed->records) {
    // `parsed` dies when this function returns, so the two identifier texts are interned while the
    // other texts are moved into the record.
    page.records.push_back(ArtifactRecord{
        std::move(r.record_id), intern_text(r.artifact_id), intern_text(r.record_kind),
        std::move(r.parent_id), r.timeline_ts, r.timeline_ts_kind, std::move(r.timestamps),
        std::move(r.primary), std::move(r.secondary), std::move(r.fields)});
  }
  page.stats = std::move(parsed->stats);
  page.next_cursor = std::move(parsed->next_cursor);
  return page;
}

Result<Wire> read_in_process(const ReadEnv& env, const ForensicReadRequest& request) {
  // Looked up again: the lock was let go after the first lookup.
  return env.registry.with_lock([&](const ArtifactRegistry::Locked& locked) -> Result<Wire> {
    if (locked.poisoned()) return make_error("registry poisoned");
    const ArtifactCollector* collector = locked.find(request.artifact_id);
    if (collector == nullptr) return make_error("unknown artifact_id: " + request.artifact_id);
    const CollectContext context = context_of(request, env.is_elevated(), env.ctx);
    PageSink sink(request.limits.max_records);
    ForensicResult<ReadStats> stats = collector->collect(context, sink);
    Wire page;
    if (stats) {
      page.stats = std::move(*stats);
    } else if (stats.error().kind() == ForensicError::Kind::limit_reached) {
      // Reaching the limit is no failure: the records already kept still make a page. The
      // collector's own statistics are lost with the error, so stats stays at its defaults apart
      // from this flag and the count set below.
      page.stats.truncated = true;
    } else {
      return make_error(stats.error().display());
    }
    // Either side may have noticed the cut: with a cap of 100, a 101st record sets the sink's flag
    // even if the collector returns statistics without truncated.
    page.stats.truncated = page.stats.truncated || sink.truncated();
    page.records = sink.take_records();
    // Counted from the records kept, replacing whatever number the collector reported; it must
    // come after they are moved into the page.
    page.stats.emitted_records = page.records.size();
    return page;
  });
}

Result<Wire> read_page(const ReadEnv& env, const ForensicReadRequest& request) {
  if (auto invalid = validate_read_request(request)) return make_error(std::move(*invalid));
  // Only the yes-or-no decision leaves the lock, not the collector pointer, so a wait for the
  // elevated worker does not block other reads.
  Result<bool> elevated_branch =
      env.registry.with_lock([&](const ArtifactRegistry::Locked& locked) -> Result<bool> {
        if (locked.poisoned()) return make_error("registry poisoned");
        const ArtifactCollector* collector = locked.find(request.artifact_id);
        if (collector == nullptr) return make_error("unknown artifact_id: " + request.artifact_id);
        return collector->requires_admin() && !env.is_elevated();
      });
  if (!elevated_branch) return std::move(elevated_branch).take_error();
  if (*elevated_branch) return read_elevated(env, request);
  return read_in_process(env, request);
}

}  // namespace

// The result refers to `ctx` instead of copying it, so `ctx` must outlive it.
ReadEnv system_read_env(const platform::Context& ctx) {
  return ReadEnv{ctx, artifact_registry(), [] { return is_process_elevated(); },
                 [](const ForensicReadRequest& request) { return run_elevated_read(request); }};
}

namespace {

// Runs the read and `finish` on its page, then writes the audit line of the outcome:
// also when `finish` fails, and when the read crashes (the crash goes on to the caller).
template <class T, class Finish>
Result<T> audited_read(const ReadEnv& env, const ForensicReadRequest& request, Finish finish) {
  // The steady clock measures the duration, so a change of the system time cannot distort it; the
  // audit line's timestamp is the context clock's reading at the start.
  const auto started = std::chrono::steady_clock::now();
  const auto ts = env.ctx.clock->now();
  auto audit = [&](std::size_t records, std::optional<std::string_view> error) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    append_forensic_audit(env.ctx, request.artifact_id, ts, records,
                          static_cast<std::uint64_t>(elapsed.count()), !error, error);
  };
  try {
    Result<Wire> page = read_page(env, request);
    if (!page) {
      audit(0, page.error());
      return std::move(page).take_error();
    }
    // Taken before `finish`, which may move the records out and leave the page empty; a failed
    // finish is audited with 0 records.
    const std::size_t records = page->records.size();
    Result<T> out = finish(*page);
    audit(out ? records : 0, out ? std::nullopt : std::optional<std::string_view>(out.error()));
    return out;
  } catch (const std::exception& e) {
    audit(0, std::string("panicked with message \"") + e.what() + "\"");
    throw;
  } catch (...) {
    audit(0, "panicked");
    throw;
  }
}

}  // namespace

Result<Wire> read_artifact_page(const ReadEnv& env, ForensicReadRequest request) {
  return audited_read<Wire>(env, request,
                            [](Wire& page) -> Result<Wire> { return std::move(page); });
}

Result<std::string> read_artifact_page_json(const ReadEnv& env, ForensicReadRequest request,
                                            std::string_view write_error_prefix) {
  return audited_read<std::string>(env, request, [&](const Wire& page) -> Result<std::string> {
    Result<std::string> text = write_forensic_page_json(page);
    if (!text) return make_error(std::string(write_error_prefix) + text.error());
    return text;
  });
}

}  // namespace corvantix::forensics
