/*
 * Registers an admin-only stub whose records echo the request: the scope path becomes the primary
 * text and the elevated flag a field. A test can thus tell from the page alone what reached the
 * collector. Registration must come before a read that asks for its id.
 */
#include "forensics/worker_collector.h"

#include "forensics/artifact_registry.h"
#include "forensics/stub_collectors.h"

namespace corvantix::testing {

void register_worker_collector() {
  (void)forensics::artifact_registry().register_collector(stub_collector(
      std::string(kWorkerCollectorId),
      [](const forensics::CollectContext& context,
         forensics::RecordSink& sink) -> forensics::ForensicResult<forensics::ReadStats> {
        // Null without a scope and also for a scope of another kind, so a named scope is reported
        // as "no scope" too.
        const auto* path = context.query.scope
                               ? std::get_if<forensics::PathScope>(&*context.query.scope)
                               : nullptr;
        forensics::ReadStats stats;
        stats.warnings.push_back("read by the worker");
        for (int i = 0; i < 3; ++i) {
          forensics::ArtifactRecord record;
          record.record_id = "w" + std::to_string(i);
          record.artifact_id = kWorkerCollectorId;
          record.record_kind = "entry";
          record.primary = path ? path->path : "no scope";
          record.fields.push_back(
              {"elevated", context.elevated, forensics::Redaction::public_value});
          ++stats.scanned_sources;
          if (sink.emit(std::move(record))) {
            stats.truncated = true;
            break;
          }
        }
        return stats;
      },
      true));
}

}  // namespace corvantix::testing
