#pragma once
// The groups of this process's last duplicate scan. Deletion checks every target against
// them, so that no removal can leave a group without a copy on disk.
#include <vector>

#include "duplicates/finder.h"

namespace corvantix::duplicates {

// Replaces the groups kept from the scan before.
void keep_last_scan(const std::vector<DuplicateGroup>& groups);
std::vector<DuplicateGroup> last_scan_groups();

}  // namespace corvantix::duplicates
