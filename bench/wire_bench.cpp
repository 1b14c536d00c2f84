// Throughput of the wire codec on a scan-sized document: reading, writing, and
// decoding into records. Run on demand: build/<dir>/corvantix_bench --benchmark_filter=Wire
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "modules/scan_item.h"
#include "modules/scan_result_text.h"
#include "wire/json.h"
#include "wire/record.h"

namespace wire = corvantix::wire;

namespace {

// Two data sets feed the benchmarks: a BenchResult of 10,000 items, whose encoded text document()
// keeps, and a ScanResult of 57,000 items kept by scan_result(). Parsing, dumping and decoding
// start from the kept text, while encoding starts from values in memory. The Record
// specializations give the codec the names and members of the two bench structs. Throughput is
// counted in bytes of JSON text for reading and writing alike, so the rates can be compared.
struct BenchItem {
  std::string id;
  std::string path;
  std::uint64_t size = 0;
  std::optional<std::string> group;
  double score = 0;
};

struct BenchResult {
  std::string module_id;
  std::vector<BenchItem> items;
  std::uint64_t total_size = 0;
};

}  // namespace

// The unnamed namespace is closed before this and reopened after it, because an explicit
// specialization has to stand in a namespace that encloses the primary template.
template <>
struct corvantix::wire::Record<BenchItem> {
  static constexpr std::string_view name = "BenchItem";
  static constexpr auto fields = std::make_tuple(
      field("id", &BenchItem::id), field("path", &BenchItem::path), field("size", &BenchItem::size),
      field("group", &BenchItem::group), field("score", &BenchItem::score));
};

template <>
struct corvantix::wire::Record<BenchResult> {
  static constexpr std::string_view name = "BenchResult";
  static constexpr auto fields = std::make_tuple(field("module_id", &BenchResult::module_id),
                                                 field("items", &BenchResult::items),
                                                 field("total_size", &BenchResult::total_size));
};

namespace {

BenchResult make_result(int count) {
  BenchResult r;
  r.module_id = "browser-cache";
  for (int i = 0; i < count; ++i) {
    BenchItem item;
    item.id = "item-" + std::to_string(i);
    item.path = "C:\\Users\\someone\\AppData\\Local\\Cache\\f_" + std::to_string(i) + ".tmp";
    // Sizes differ from item to item: i = 2 gives 2 * 4096 + 17 = 8209.
    item.size = static_cast<std::uint64_t>(i) * 4096 + 17;
    // Items 0, 3, 6 and so on get a group and the others leave the optional empty, so both cases
    // are in the text. The two escaped bytes are one UTF-8 character outside ASCII.
    if (i % 3 == 0) item.group = "Cache \xC3\xA9";
    // Dividing by 7.0 gives mostly long fractions, such as 0.142857... for i = 1, and a whole
    // number at each multiple of 7.
    item.score = i / 7.0;
    r.items.push_back(std::move(item));
    // The item has been moved from by now, so its size is read from the stored element.
    r.total_size += r.items.back().size;
  }
  return r;
}

// The text is built on the first call and then shared. Fetch it before a timed loop, or the first
// iteration pays for building it.
const std::string& document() {
  static const std::string text = wire::encode(make_result(10000));
  return text;
}

void WireParse(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto parsed = wire::parse_json(text);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(WireParse);

void WireDump(benchmark::State& state) {
  const std::string& text = document();
  // Parsed once ahead of the loop, so that only dump is timed.
  wire::Json value = *wire::parse_json(text);
  for (auto _ : state) {
    std::string out = wire::dump(value);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(WireDump);

void WireDecodeRecords(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto decoded = wire::decode_text<BenchResult>(text);
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(WireDecodeRecords);

void WireEncodeRecords(benchmark::State& state) {
  const BenchResult result = make_result(10000);
  for (auto _ : state) {
    std::string out = wire::encode(result);
    benchmark::DoNotOptimize(out);
  }
  // The loop never needs the shared text. make_result(10000) is deterministic, so document() has
  // the size of each encoded output, and asking for it here keeps building it out of the timing.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}
BENCHMARK(WireEncodeRecords);

// A scan reply's items as the path-rule engine makes them: an id, a path, two file
// times with nanoseconds, the group and its icon, an empty meta object.
const corvantix::ScanResult& scan_result() {
  static const corvantix::ScanResult result = [] {
    corvantix::ScanResult r;
    r.module_id = "scan-road";
    r.module_name = "Scan Road";
    const auto base = std::chrono::system_clock::time_point(std::chrono::seconds(1'760'000'000));
    for (std::int64_t i = 0; i < 57'000; ++i) {
      corvantix::ScanItem item;
      // Adding i to a twelve-digit base keeps the ids equally long: 24 characters of prefix and 12
      // digits make 36.
      item.id = "0b5c5c3e-7d2a-4c1e-9f0a-" + std::to_string(100'000'000'000 + i);
      // 100 and 19 share no factor, so the items spread over 1,900 folders with 30 files each; i =
      // 119 lands in t19\s5.
      item.path = "C:\\bench\\tree\\t" + std::to_string(i % 100) + "\\s" + std::to_string(i % 19) +
                  "\\f" + std::to_string(i) + ".tmp";
      item.size = static_cast<std::uint64_t>(i % 5);
      // The steps give varied fractions of a second: access times stay within one second of the
      // base, modification times within six.
      item.last_accessed = corvantix::to_wire_time(base + std::chrono::nanoseconds(i * 7919));
      item.last_modified = corvantix::to_wire_time(base + std::chrono::nanoseconds(i * 104'729));
      item.group = "Bench";
      item.meta = wire::Json::object();
      r.items.push_back(std::move(item));
    }
    return r;
  }();
  return result;
}

// The generic record writer.
void WireEncodeScanResult(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = wire::encode(scan_result());
    // Taken from the output itself; the input is constant, so the last size holds for every
    // iteration.
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(WireEncodeScanResult)->Unit(benchmark::kMillisecond);

// The scan reply's own writer, which the scan command uses: the same bytes.
void WireScanResultText(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = corvantix::scan_result_text(scan_result());
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(WireScanResultText)->Unit(benchmark::kMillisecond);

}  // namespace
