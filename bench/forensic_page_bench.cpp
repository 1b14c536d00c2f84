// A 100000-record forensic page written and read by the page codec, against nlohmann's
// dump and parse of the same page. Run on demand:
//   build/<dir>/corvantix_bench --benchmark_filter=ForensicPage
// Besides the time, each benchmark reports "held_MB": the heap its result holds once
// the operation has ended (glibc's allocation counters before and after one run).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <string>

#include "forensics/page_json.h"
#include "wire/json.h"

namespace {

using namespace corvantix;
using namespace corvantix::forensics;

// Times two ways to turn one in-memory page into JSON text and two ways to read that text back.
// page() and page_text() keep the page and its text for the whole process, and the four benchmarks
// share them. to_tree() feeds the nlohmann writer, whose text must equal page_text() byte for
// byte. After its timed loop each benchmark repeats the operation once through report_held() to
// measure the memory its result keeps.
constexpr int kRecords = 100000;

// The double remainder keeps the second part within 0 to 6,000,000 for negative n too, where the
// cast to unsigned would otherwise give a huge value. make_page() does pass negatives: n = -100
// gives -100 % 7 = -2, then 5, so 1,699,993,900 and 5,000,000.
UtcTime instant(std::int64_t n) {
  const auto millis = static_cast<std::uint32_t>(((n % 7) + 7) % 7) * 1'000'000;
  return *UtcTime::from_parts(1'700'000'000 + n * 61, millis);
}

Wire make_page() {
  Wire page;
  page.records.reserve(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    ArtifactRecord r;
    r.record_id = "lnk:C:\\Users\\someone\\AppData\\Roaming\\Microsoft\\Windows\\Recent\\file_" +
                  std::to_string(i) + ".lnk";
    r.artifact_id = "lnk-decoder";
    r.record_kind = "shortcut";
    // Five records share each parent: 10, 12, 14, 16 and 18 all give folder-1. Odd records have
    // none, so the null form is written too.
    if (i % 2 == 0) r.parent_id = "folder-" + std::to_string(i / 10);
    r.timeline_ts = instant(i);
    r.timeline_ts_kind = TimelineKind::accessed;
    r.timestamps = {{"created", instant(i - 100)}, {"modified", instant(i)}};
    r.primary = "file_" + std::to_string(i) + ".docx";
    if (i % 3 == 0) r.secondary = "Résumé \"draft\"";
    r.fields = {
        {"target",
         PathValue::from_text("C:\\Users\\someone\\Documents\\file_" + std::to_string(i) + ".docx"),
         Redaction::path},
        {"size", std::int64_t{i} * 4096, Redaction::public_value},
        {"volumeSerial", std::string("1A2B-3C4D"), Redaction::device_identifier},
        {"readOnly", i % 5 == 0, Redaction::public_value},
        {"written", instant(i + 3), Redaction::public_value},
        {"sha1", HashText{"da65b2d789c8e4755ffccaefdd482ef14ac16e40"}, Redaction::secret_metadata},
    };
    page.records.push_back(std::move(r));
  }
  page.stats = {kRecords, kRecords, 0, false, 1234, {"one warning"}};
  return page;
}

const Wire& page() {
  static const Wire p = make_page();
  return p;
}

// Built on first use and then kept. Each benchmark calls it outside the timed loop and before
// report_held() takes its first reading, so this string never counts as held memory.
const std::string& page_text() {
  static const std::string text = *write_forensic_page_json(page());
  return text;
}

// The same page as a value tree, built the way a writer without its own pass would.
wire::Json to_tree(const Wire& p) {
  wire::Json records = wire::Json::array();
  for (const ArtifactRecord& r : p.records) {
    wire::Json fields = wire::Json::array();
    for (const ArtifactField& f : r.fields) {
      wire::Json value;
      // The table is read by variant index, so its texts must stay in the order of the variant's
      // alternatives.
      value["type"] = std::string(kFieldTypeTexts[f.value.index()]);
      std::visit(
          [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            // Only the branch that fits the type is compiled, so the last one needs to work just
            // for types the JSON library takes directly, such as integers and booleans.
            if constexpr (std::is_same_v<V, UtcTime>) {
              value["value"] = format_forensic_time(v);
            } else if constexpr (std::is_same_v<V, PathValue>) {
              value["value"] = v.bytes();
            } else if constexpr (std::is_same_v<V, HashText> || std::is_same_v<V, UrlText>) {
              value["value"] = v.text;
            } else {
              value["value"] = v;
            }
          },
          f.value);
      fields.push_back({{"key", f.key},
                        {"value", std::move(value)},
                        {"redaction", std::string(wire::enum_text(f.redaction))}});
    }
    wire::Json stamps = wire::Json::object();
    for (const auto& [name, t] : r.timestamps) stamps[name] = format_forensic_time(t);
    wire::Json rec;
    rec["recordId"] = r.record_id;
    rec["artifactId"] = std::string(r.artifact_id);
    rec["recordKind"] = std::string(r.record_kind);
    // Both arms must have one type, hence the wrapping; a default Json is null, so an absent
    // parent still gets its key.
    rec["parentId"] = r.parent_id ? wire::Json(*r.parent_id) : wire::Json();
    rec["timelineTs"] =
        r.timeline_ts ? wire::Json(format_forensic_time(*r.timeline_ts)) : wire::Json();
    rec["timelineTsKind"] = r.timeline_ts_kind
                                ? wire::Json(std::string(wire::enum_text(*r.timeline_ts_kind)))
                                : wire::Json();
    rec["timestamps"] = std::move(stamps);
    rec["primary"] = r.primary;
    rec["secondary"] = r.secondary ? wire::Json(*r.secondary) : wire::Json();
    rec["fields"] = std::move(fields);
    records.push_back(std::move(rec));
  }
  wire::Json out;
  out["records"] = std::move(records);
  out["stats"] = {
      {"scannedSources", p.stats.scanned_sources}, {"emittedRecords", p.stats.emitted_records},
      {"skippedRecords", p.stats.skipped_records}, {"truncated", p.stats.truncated},
      {"durationMs", p.stats.duration_ms},         {"warnings", p.stats.warnings}};
  out["nextCursor"] = nullptr;
  return out;
}

// glibc serves large blocks by mmap and counts them in hblkhd, not in uordblks, so a text of many
// megabytes would be missed without the second term.
std::size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// The result must stay alive until the second reading, or its memory would already be back with
// the allocator. What run() allocates and frees on the way is not counted.
template <class F>
void report_held(benchmark::State& state, F&& run) {
  const std::size_t before = heap_in_use();
  auto held = run();
  const std::size_t after = heap_in_use();
  benchmark::DoNotOptimize(held);
  // The readings are unsigned, so a fall in use is reported as 0 instead of wrapping round.
  state.counters["held_MB"] = static_cast<double>(after > before ? after - before : 0) / 1e6;
}

void ForensicPageWrite(benchmark::State& state) {
  const Wire& p = page();
  for (auto _ : state) {
    Result<std::string> text = write_forensic_page_json(p);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page_text().size()));
  report_held(state, [&] { return write_forensic_page_json(p); });
  state.counters["text_MB"] = static_cast<double>(page_text().size()) / 1e6;
}
BENCHMARK(ForensicPageWrite)->Unit(benchmark::kMillisecond);

void ForensicPageWriteNlohmann(benchmark::State& state) {
  const Wire& p = page();
  for (auto _ : state) {
    std::string text = to_tree(p).dump();
    benchmark::DoNotOptimize(text);
  }
  // Runs after the loop so that the comparison, which builds the whole tree once more, stays out
  // of the timing.
  if (to_tree(p).dump() != page_text()) state.SkipWithError("the two writers disagree");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page_text().size()));
  // Returning the tree along with the text keeps both alive for the second reading, so held_MB
  // covers the two together.
  report_held(state, [&] {
    wire::Json tree = to_tree(p);
    std::string text = tree.dump();
    return std::make_pair(std::move(tree), std::move(text));
  });
}
BENCHMARK(ForensicPageWriteNlohmann)->Unit(benchmark::kMillisecond);

void ForensicPageParse(benchmark::State& state) {
  const std::string& text = page_text();
  for (auto _ : state) {
    Result<WirePage> parsed = parse_wire_page(text);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  report_held(state, [&] { return parse_wire_page(text); });
}
BENCHMARK(ForensicPageParse)->Unit(benchmark::kMillisecond);

// Stops at the generic value tree; unlike parse_wire_page(), nothing here turns it into a
// WirePage.
void ForensicPageParseNlohmann(benchmark::State& state) {
  const std::string& text = page_text();
  for (auto _ : state) {
    wire::Json parsed = wire::Json::parse(text);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  report_held(state, [&] { return wire::Json::parse(text); });
}
BENCHMARK(ForensicPageParseNlohmann)->Unit(benchmark::kMillisecond);

}  // namespace
