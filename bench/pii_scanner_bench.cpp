// The personal-data scanner over a generated Documents tree of text files, beside
// `grep -rlP` with the same e-mail pattern on the same tree. Run on demand:
//   build/<dir>/corvantix_bench --benchmark_filter=Pii
// Both select the files that hold an e-mail address; the scanner's run fails when the
// two selections differ. Each reports "per_file" (seconds per file); the scanner also
// tries its eight other patterns on every line, which grep does not. PiiScannerVsGrep
// times the two alternately (the ratio printed).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/winpath.h"
#include "forensics/page_sink.h"
#include "forensics/pii_collector.h"
#include "platform/linux/standin.h"
#include "side_by_side.h"

namespace {

namespace fs = std::filesystem;
using namespace corvantix;

// Plants 2,000 small text files, 500 of them with one e-mail address, and has the scanner and grep
// find those 500. The first benchmark to call tree() builds the files, which then serve the others
// and are removed at exit. with_email is the expected answer against which both selections are
// checked. Files are compared by bare name, which works because each name carries its own number.
constexpr int kPiiFiles = 2000;
constexpr int kPiiLinesPerFile = 200;
// Goes to the shell inside single quotes, so it must not contain one itself.
constexpr const char* kGrepEmail = R"((?i)\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}\b)";

struct DocumentsTree {
  std::string host_root;
  std::string host_docs;
  // Stays null when mkdtemp fails, because the constructor returns before setting it; host_root is
  // then empty too, and the destructor removes nothing.
  std::unique_ptr<platform::Context> ctx;
  std::set<std::string> with_email;  // file names

  DocumentsTree() {
    std::string pattern = (fs::temp_directory_path() / "corvantix-pii-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    host_root = pattern;
    host_docs = host_root + "/C/Users/ann/Documents";
    for (int i = 0; i < kPiiFiles; ++i) {
      const std::string dir = host_docs + "/d" + std::to_string(i % 40);
      fs::create_directories(dir);
      const std::string name = "note_" + std::to_string(i) + (i % 3 == 0 ? ".md" : ".txt");
      std::ofstream out(dir + "/" + name, std::ios::binary);
      for (int line = 0; line < kPiiLinesPerFile; ++line) {
        out << "Line " << line << " of the minutes, nothing personal in it at all, item " << i
            << ".\n";
        if (i % 4 == 0 && line == kPiiLinesPerFile / 2)
          out << "write to ann" << i << "@example.org\n";
      }
      if (i % 4 == 0) with_email.insert(name);
    }
    ctx = platform::linux_standin::make_context(host_root);
    // Must name the parent of host_docs as Windows sees it; the C directory under the root plays
    // the drive.
    ctx->env->set("USERPROFILE", "C:\\Users\\ann");
  }
  ~DocumentsTree() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the program.
    std::error_code ec;
    if (!host_root.empty()) fs::remove_all(host_root, ec);
  }
};

DocumentsTree& tree() {
  static DocumentsTree t;
  return t;
}

void PiiScannerDocuments(benchmark::State& state) {
  DocumentsTree& t = tree();
  std::set<std::string> selected;
  for (auto _ : state) {
    selected.clear();
    forensics::PageSink sink(100000);
    forensics::CollectContext context;
    // Far above the 500 planted addresses, so this limit does not cut the selection short; the
    // time limit below is five minutes.
    context.limits.max_records = 100000;
    context.limits.timeout_ms = 300000;
    auto stats = forensics::collect_pii_matches(*t.ctx, context, sink);
    if (!stats || !stats->warnings.empty()) {
      state.SkipWithError("the scanner warned or failed");
      return;
    }
    for (const auto& r : sink.records()) {
      // Records of the other patterns are passed over by this prefix, and the set merges several
      // hits in one file.
      if (r.secondary && r.secondary->starts_with("email ")) selected.insert(r.primary);
    }
  }
  if (selected != t.with_email) state.SkipWithError("the scanner selected other files");
  // kIsRate divides the file count by the elapsed time and kInvert turns that over: 10 iterations
  // of 2,000 files in 4 s give 0.0002 s per file.
  state.counters["per_file"] =
      benchmark::Counter(static_cast<double>(kPiiFiles) * state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(PiiScannerDocuments)->Unit(benchmark::kMillisecond)->UseRealTime();

void PiiGrepDocuments(benchmark::State& state) {
  if (::access("/usr/bin/grep", X_OK) != 0 && ::access("/bin/grep", X_OK) != 0) {
    state.SkipWithError("grep is not installed");
    return;
  }
  DocumentsTree& t = tree();
  std::set<std::string> selected;
  for (auto _ : state) {
    selected.clear();
    const std::string command = std::string("grep -rlP '") + kGrepEmail + "' '" + t.host_docs + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
      state.SkipWithError("grep did not start");
      return;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
      std::string path(line);
      if (!path.empty() && path.back() == '\n') path.pop_back();
      selected.insert(fs::path(path).filename().string());
    }
    ::pclose(pipe);
  }
  if (selected != t.with_email) state.SkipWithError("grep selected other files");
  state.counters["per_file"] =
      benchmark::Counter(static_cast<double>(kPiiFiles) * state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Real time is needed because grep works in a child process, whose CPU time the default clock
// leaves out.
BENCHMARK(PiiGrepDocuments)->Unit(benchmark::kMillisecond)->UseRealTime();

// The files the scanner finds an e-mail address in; none when it warned or failed.
std::optional<std::set<std::string>> scanner_selection(DocumentsTree& t) {
  forensics::PageSink sink(100000);
  forensics::CollectContext context;
  context.limits.max_records = 100000;
  context.limits.timeout_ms = 300000;
  auto stats = forensics::collect_pii_matches(*t.ctx, context, sink);
  // nullopt differs from any set, even an empty one, so a failed run cannot pass the comparison in
  // PiiScannerVsGrep.
  if (!stats || !stats->warnings.empty()) return std::nullopt;
  std::set<std::string> selected;
  for (const auto& r : sink.records()) {
    if (r.secondary && r.secondary->starts_with("email ")) selected.insert(r.primary);
  }
  return selected;
}

std::set<std::string> grep_selection(DocumentsTree& t) {
  std::set<std::string> selected;
  const std::string command = std::string("grep -rlP '") + kGrepEmail + "' '" + t.host_docs + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  // An empty set cannot match the 500 expected names, so a failed start shows up as a mismatch.
  if (pipe == nullptr) return selected;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string path(line);
    if (!path.empty() && path.back() == '\n') path.pop_back();
    selected.insert(fs::path(path).filename().string());
  }
  ::pclose(pipe);
  return selected;
}

void PiiScannerVsGrep(benchmark::State& state) {
  DocumentsTree& t = tree();
  if (t.ctx == nullptr) {
    state.SkipWithError("the tree could not be made");
    return;
  }
  // Has to follow the null test, since scanner_selection() dereferences ctx. Checking once here
  // keeps the comparison out of the timed runs.
  if (scanner_selection(t) != t.with_email || grep_selection(t) != t.with_email) {
    state.SkipWithError("the scanner and grep select different files");
    return;
  }
  bench::side_by_side(
      state, [&] { benchmark::DoNotOptimize(scanner_selection(t)); },
      [&] { benchmark::DoNotOptimize(grep_selection(t)); });
  state.counters["files"] = kPiiFiles;
}
// With manual time the library reports the durations handed to the state, not those of its own
// clock.
BENCHMARK(PiiScannerVsGrep)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
