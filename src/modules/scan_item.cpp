#include "modules/scan_item.h"

#include <algorithm>
#include <cstdint>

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
  // keys[k].place is the item that belongs at k; a placed slot points at itself.
  for (std::size_t start = 0; start < keys.size(); ++start) {
    if (keys[start].place == start) continue;
    ScanItem held = std::move(items[start]);
    std::size_t at = start;
    for (;;) {
      const std::size_t from = keys[at].place;
      keys[at].place = at;
      if (from == start) {
        items[at] = std::move(held);
        break;
      }
      items[at] = std::move(items[from]);
      at = from;
    }
  }
}

}  // namespace corvantix
