#pragma once
// What every forensic collector is: an object without state that names itself, tells
// its category and whether it needs administrator rights, and collects records into a
// sink one at a time. A new collector:
//   1. derives from ArtifactCollector in its own unit under src/forensics/;
//   2. fills its slot in builtin_collectors.cpp (the table fixes id, category, rights
//      and the order in which the list answers);
//   3. only reads: a problem with one item or source becomes a warning in its
//      ReadStats; it fails as a whole only for a bad scope or a sink error, and stops
//      (with truncated set) when emit answers LimitReached.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "forensics/artifact_record.h"
#include "forensics/forensic_error.h"
#include "forensics/read_request.h"
#include "platform/context.h"

namespace corvantix::forensics {

// Where a collector that works on a place looks: the request's scope unchanged (a path
// is checked by the collectors that walk folders).
using ArtifactScope = ScopeRequestPayload;

struct ArtifactQuery {
  std::optional<ArtifactScope> scope;
  std::optional<UtcTime> since;
  std::optional<UtcTime> until;
  bool include_undated = false;
};

// 1 to 100000 records and 1 to 300000 ms once validated.
struct ReadLimits {
  std::uint64_t max_records = kDefaultMaxRecords;
  std::uint64_t timeout_ms = kDefaultTimeoutMs;
};

// What one collect call is asked. No cursor and no deadline: a collector that bounds its
// running time derives its own budget from timeout_ms when collect starts.
struct CollectContext {
  ArtifactQuery query;
  ReadLimits limits;
  bool elevated = false;  // the process has administrator rights
  // The ports a collector reads through (the read's own); null stands for the
  // process's, platform::system_context(). Use ports_of(context).
  const platform::Context* ports = nullptr;
};

inline const platform::Context& ports_of(const CollectContext& context) {
  return context.ports != nullptr ? *context.ports : platform::system_context();
}

// Where a collector hands its records.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // Takes the record; LimitReached ("max_records") once the sink is full.
  virtual ForensicStatus emit(ArtifactRecord record) = 0;
  // A free-form remark.
  virtual void note(std::string text) = 0;
};

class ArtifactCollector {
 public:
  virtual ~ArtifactCollector() = default;
  // Lower-case ASCII letters, digits and single inner dashes, at most 64 bytes; also
  // the artifactId of every record it emits. Must live as long as the process.
  virtual std::string_view id() const = 0;
  virtual ArtifactCategory category() const = 0;
  virtual bool requires_admin() const = 0;
  // Runs on the calling thread with the registry's lock held; the statistics it returns
  // are the page's (emittedRecords is replaced by what the sink kept).
  virtual ForensicResult<ReadStats> collect(const CollectContext& context,
                                            RecordSink& sink) const = 0;
};

// A collector made of what describes it and the read it runs (`collect`, called as the
// collector's own collect).
using CollectFunction =
    std::function<ForensicResult<ReadStats>(const CollectContext& context, RecordSink& sink)>;
std::shared_ptr<const ArtifactCollector> make_collector(std::string_view id,
                                                        ArtifactCategory category,
                                                        bool requires_admin,
                                                        CollectFunction collect);

}  // namespace corvantix::forensics
