// Largest first, ties in the order found, every item moved whole.
#include "modules/scan_item.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace corvantix {
namespace {

// Builds items from a list of sizes and checks the library's sort against std::stable_sort with
// the order "greater size first". Each item's id, path and group come from its index, so a changed
// tie or a field left behind by a move shows up when whole items are compared.
std::vector<ScanItem> items_of(const std::vector<std::uint64_t>& sizes) {
  std::vector<ScanItem> items;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    ScanItem item;
    item.id = "id-" + std::to_string(i);
    item.path = "C:\\a\\" + std::to_string(i) + ".tmp";
    item.size = sizes[i];
    item.group = "g" + std::to_string(i % 3);
    items.push_back(std::move(item));
  }
  return items;
}

TEST(SortLargestFirst, OrdersBySizeAndKeepsTiesInTheOrderFound) {
  // The fixed seed gives the same sizes on each run, so a failure can be repeated.
  std::mt19937_64 random(7);
  std::vector<std::vector<std::uint64_t>> cases = {
      {}, {5}, {1, 2}, {2, 1}, {3, 3, 3}, {1, 5, 1, 5, 0, 9, 5},
  };
  for (std::size_t n : {50u, 1000u}) {
    std::vector<std::uint64_t> sizes(n);
    for (auto& s : sizes) s = random() % 17;  // many ties
    cases.push_back(sizes);
  }
  // For {2, 1} the order must stay, for {1, 2} it must turn, and for {3, 3, 3} the ids must remain
  // 0, 1, 2.
  for (const auto& sizes : cases) {
    std::vector<ScanItem> sorted = items_of(sizes);
    std::vector<ScanItem> expected = items_of(sizes);
    std::stable_sort(expected.begin(), expected.end(),
                     [](const ScanItem& a, const ScanItem& b) { return a.size > b.size; });
    sort_largest_first(sorted);
    EXPECT_EQ(sorted, expected) << ::testing::PrintToString(sizes);
  }
}

}  // namespace
}  // namespace corvantix
