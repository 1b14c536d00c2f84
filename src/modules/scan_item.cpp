#include "modules/scan_item.h"

#include <algorithm>
#include <cstdint>

#include "core/move_into_order.h"

namespace corvantix {

void sort_largest_first(std::vector<ScanItem>& items) {
  // Items are large records: sort their sizes and places, then move each item once,
  // in place, along the cycles of the order (a second vector of items would be as
  // large as the result again).
  struct Key {
    std::uint64_t size;
    std::size_t place;
  };
  std::vector<Key> keys(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) keys[i] = {items[i].size, i};
  std::stable_sort(keys.begin(), keys.end(),
                   [](const Key& a, const Key& b) { return a.size > b.size; });
  move_into_order(items, keys, [](Key& key) -> std::size_t& { return key.place; });
}

}  // namespace corvantix
