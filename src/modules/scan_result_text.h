#pragma once
// The reply text of a scan: byte for byte what wire::encode writes for a ScanResult, made
// for replies of tens of thousands of items. The keys are fixed texts and the times are
// written without a detour through the generic writer's events.
#include <string>

#include "modules/scan_item.h"

namespace corvantix {

std::string scan_result_text(const ScanResult& result);

}  // namespace corvantix
