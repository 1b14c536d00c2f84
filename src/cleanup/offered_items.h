#pragma once
// What a scan may offer for removal. A file item that path safety refuses (everything
// under %SystemRoot%, for one) would only ever come back from the removal as that
// refusal, so every clean of such a result would end in an error: the scans leave those
// items out instead, and path safety stays as strict as it is.
#include "modules/scan_item.h"
#include "platform/context.h"

namespace corvantix::cleanup {

// Drops the file items whose path `check_delete_path` refuses, and their bytes from the
// total; every other item, and the order, stay as they are.
void leave_out_refused_files(const platform::Context& ctx, ScanResult& result);

}  // namespace corvantix::cleanup
