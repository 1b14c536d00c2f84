/*
 * Keeps records in arrival order up to the cap, then flags truncation and answers limit_reached;
 * cap 0 refuses the first.
 */
#include "forensics/page_sink.h"

namespace corvantix::forensics {

ForensicStatus PageSink::emit(ArtifactRecord record) {
  if (records_.size() < max_) {
    records_.push_back(std::move(record));
    return std::nullopt;
  }
  truncated_ = true;
  return ForensicError::limit_reached("max_records");
}

void PageSink::note(std::string text) { (void)text; }

}  // namespace corvantix::forensics
