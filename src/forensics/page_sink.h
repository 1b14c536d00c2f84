#pragma once
// The sink of one read: keeps at most `max` records and destroys every later one, so a
// read never holds more than its cap however much a collector finds.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "forensics/collector.h"

namespace corvantix::forensics {

class PageSink final : public RecordSink {
 public:
  explicit PageSink(std::uint64_t max) : max_(max) {}

  ForensicStatus emit(ArtifactRecord record) override;
  // Notes reach neither a page nor a log.
  void note(std::string text) override;

  std::uint64_t max() const { return max_; }
  bool truncated() const { return truncated_; }
  const std::vector<ArtifactRecord>& records() const { return records_; }
  std::vector<ArtifactRecord> take_records() { return std::exchange(records_, {}); }

 private:
  std::vector<ArtifactRecord> records_;
  std::uint64_t max_;
  bool truncated_ = false;
};

}  // namespace corvantix::forensics
