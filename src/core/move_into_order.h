#pragma once
// Large records put in a sorted order in place, each moved once, along the cycles of the
// order: sorting small keys and then moving the records costs far less than sorting the
// records, and no second vector of them is needed.
#include <cstddef>
#include <utility>
#include <vector>

namespace corvantix {

// `place(keys[k])` names the index of the item that belongs at k (a permutation of the
// indices); it is written over, each slot with its own index once that item is placed.
template <class T, class Key, class Place>
void move_into_order(std::vector<T>& items, std::vector<Key>& keys, Place&& place) {
  for (std::size_t start = 0; start < keys.size(); ++start) {
    if (place(keys[start]) == start) continue;
    T held = std::move(items[start]);
    std::size_t at = start;
    for (;;) {
      const std::size_t from = place(keys[at]);
      place(keys[at]) = at;
      if (from == start) break;
      items[at] = std::move(items[from]);
      at = from;
    }
    items[at] = std::move(held);
  }
}

}  // namespace corvantix
