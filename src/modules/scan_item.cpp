#include "modules/scan_item.h"

#include <algorithm>

namespace corvantix {

void sort_largest_first(std::vector<ScanItem>& items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const ScanItem& a, const ScanItem& b) { return a.size > b.size; });
}

}  // namespace corvantix
