/*
 * Keeps one process-wide copy of the last scan's groups behind a mutex; storing and reading both
 * copy the whole vector under the lock, so callers never share it.
 */
#include "duplicates/last_scan.h"

#include <mutex>

namespace corvantix::duplicates {

namespace {

struct LastScan {
  std::mutex mutex;
  std::vector<DuplicateGroup> groups;
};

LastScan& last_scan() {
  static LastScan scan;
  return scan;
}

}  // namespace

void keep_last_scan(const std::vector<DuplicateGroup>& groups) {
  LastScan& scan = last_scan();
  std::lock_guard lock(scan.mutex);
  scan.groups = groups;
}

std::vector<DuplicateGroup> last_scan_groups() {
  LastScan& scan = last_scan();
  std::lock_guard lock(scan.mutex);
  return scan.groups;
}

}  // namespace corvantix::duplicates
