// Record decoding of the texts the program reads from outside: scan items (engine and
// script output), deletion requests (the page), audit and scan-history entries and
// module metadata (files on disk). The first byte picks the record; what decodes
// encodes to a text that decodes to the same encoding.
#include <string>

#include "cleanup/audit_log.h"
#include "cleanup/audit_query.h"
#include "cleanup/removal.h"
#include "cleanup/scan_history.h"
#include "fuzz_input.h"
#include "modules/module_meta.h"
#include "modules/scan_item.h"
#include "record_round_trip.h"
#include "wire/record.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text = fuzzing::as_text(data + 1, size - 1);
  switch (data[0] % 7) {
    case 0:
      fuzzing::record_round_trip<ScanItem>(text);
      break;
    case 1:
      fuzzing::record_round_trip<ScanResult>(text);
      break;
    case 2:
      fuzzing::record_round_trip<cleanup::DeleteRequest>(text);
      break;
    case 3:
      fuzzing::record_round_trip<cleanup::AuditEntry>(text);
      break;
    case 4:
      fuzzing::record_round_trip<cleanup::ScanRun>(text);
      break;
    case 5:
      fuzzing::record_round_trip<ModuleMeta>(text);
      break;
    case 6:
      fuzzing::record_round_trip<cleanup::AuditLogQuery>(text);
      break;
  }
  return 0;
}
