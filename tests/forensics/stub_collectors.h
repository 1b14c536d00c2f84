#pragma once
// Collectors for the forensic tests: a stub whose collect runs a given function, and a
// helper that makes records of it.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "forensics/collector.h"

namespace corvantix::testing {

class StubCollector final : public forensics::ArtifactCollector {
 public:
  using Collect = std::function<forensics::ForensicResult<forensics::ReadStats>(
      const forensics::CollectContext&, forensics::RecordSink&)>;

  StubCollector(std::string id, forensics::ArtifactCategory category, bool admin, Collect collect)
      : id_(std::move(id)), category_(category), admin_(admin), collect_(std::move(collect)) {}

  std::string_view id() const override { return id_; }
  forensics::ArtifactCategory category() const override { return category_; }
  bool requires_admin() const override { return admin_; }
  forensics::ForensicResult<forensics::ReadStats> collect(
      const forensics::CollectContext& context, forensics::RecordSink& sink) const override {
    return collect_(context, sink);
  }

 private:
  std::string id_;
  forensics::ArtifactCategory category_;
  bool admin_;
  Collect collect_;
};

inline std::shared_ptr<StubCollector> stub_collector(std::string id, StubCollector::Collect collect,
                                                     bool admin = false) {
  return std::make_shared<StubCollector>(std::move(id), forensics::ArtifactCategory::filesystem,
                                         admin, std::move(collect));
}

// Record number `n` of the collector `id` (which must outlive the record).
inline forensics::ArtifactRecord stub_record(std::string_view id, int n) {
  forensics::ArtifactRecord r;
  r.record_id = "r" + std::to_string(n);
  r.artifact_id = id;
  r.record_kind = "item";
  r.primary = "item " + std::to_string(n);
  return r;
}

// Emits `count` records, stopping at the first refusal; the statistics say how many
// were offered.
inline StubCollector::Collect emitting(std::string_view id, int count) {
  return
      [id, count](const forensics::CollectContext&,
                  forensics::RecordSink& sink) -> forensics::ForensicResult<forensics::ReadStats> {
        forensics::ReadStats stats;
        for (int i = 0; i < count; ++i) {
          ++stats.scanned_sources;
          if (sink.emit(stub_record(id, i))) {
            stats.truncated = true;
            break;
          }
        }
        stats.warnings.push_back("one warning");
        stats.duration_ms = 4;
        stats.emitted_records = 999;  // the read replaces it with what the sink kept
        return stats;
      };
}

}  // namespace corvantix::testing
