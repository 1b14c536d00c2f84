#include "modules/scan_item.h"

#include <algorithm>
#include <numeric>

namespace corvantix {

void sort_largest_first(std::vector<ScanItem>& items) {
  // Items are large records: sort their places, then move each once.
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return items[a].size > items[b].size; });
  std::vector<ScanItem> sorted;
  sorted.reserve(items.size());
  for (std::size_t i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

}  // namespace corvantix
