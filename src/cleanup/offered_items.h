#pragma once
// What a scan may offer for removal. A file item that path safety refuses (everything
// under %SystemRoot%, for one) would only ever come back from the removal as that
// refusal, so every clean of such a result would end in an error: the scans leave those
// items out instead, and path safety stays as strict as it is.
#include "modules/scan_item.h"
#include "platform/context.h"

namespace corvantix::cleanup {

// What the scan already knows of each file item's own attributes.
enum class OwnAttributes {
  unread,
  // Read by the scan as it found the file, which offers no reparse point: path safety's
  // own look at each file would be the same reading again, so it is not taken.
  read_by_scan,
};

// Drops the file items whose path `check_delete_path` refuses, and their bytes from the
// total; every other item, and the order, stay as they are.
void leave_out_refused_files(const platform::Context& ctx, ScanResult& result,
                             OwnAttributes own = OwnAttributes::unread);

}  // namespace corvantix::cleanup
