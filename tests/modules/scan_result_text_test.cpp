/*
 * Holds `scan_result_text` to the exact text that `wire::encode` gives for the same result, so the
 * generic writer is the reference and no expected text is spelled out. `item_with` turns an index
 * into an item, drawing its strings from `tricky_texts` and choosing its optional members, times
 * and metadata by remainders of that index. One test feeds such items in small results next to
 * empty and default ones. The other repeats the comparison on a long list under several worker
 * counts, where the text must not depend on how the work was shared.
 */
#include "modules/scan_result_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "modules/scan_workers.h"
#include "wire/json.h"
#include "wire/record.h"

namespace corvantix {
namespace {

using wire::Json;

// Texts the writer escapes, replaces or passes through as they are.
const std::vector<std::string>& tricky_texts() {
  // The length of 13 is passed because a plain literal would end at the NUL after four characters.
  // The later entries hold ill-formed UTF-8, such as a lone lead byte, and the last puts its bad
  // byte behind a long run of plain ASCII.
  static const std::vector<std::string> texts = {
      "",
      "C:\\Users\\someone\\AppData\\Local\\Temp\\f1.tmp",
      "quote \" and backslash \\ and slash /",
      std::string("nul \0 and \x01\x1f\x7f", 13),  // the NUL inside counts
      "\b\f\n\r\t",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \U0001F39E\uFE0F",
      "bad \xFF byte",
      "cut \xC3",
      "overlong \xC0\xAF",
      "surrogate \xED\xA0\x80\xED\xB0\x80",
      "past U+10FFFF \xF4\x90\x80\x80",
      "a long ASCII run before a late bad byte: 0123456789abcdef\x80",
  };
  return texts;
}

ScanItem item_with(std::size_t n) {
  const std::vector<std::string>& texts = tricky_texts();
  // The offset gives each member a different text within one item, and twelve consecutive indices
  // bring each text to each offset.
  const auto text = [&](std::size_t k) { return texts[(n + k) % texts.size()]; };
  ScanItem item;
  item.id = text(0);
  item.path = text(1);
  item.size = n % 3 == 0 ? std::numeric_limits<std::uint64_t>::max() : n;
  // Even indices sit at the lowest representable time, plus n; the odd ones that get here have n %
  // 4 == 3 and take an ordinary late time with nanosecond digits. Where n % 4 is 1 the member
  // stays absent.
  if (n % 4 != 1) {
    item.last_accessed = wire::TimePoint(std::chrono::nanoseconds(
        n % 2 == 0 ? std::numeric_limits<std::int64_t>::min() + static_cast<std::int64_t>(n)
                   : 1'797'357'600'123'456'789 - static_cast<std::int64_t>(n)));
  }
  if (n % 5 != 2) {
    item.last_modified = wire::TimePoint(std::chrono::nanoseconds(
        n % 2 == 1 ? std::numeric_limits<std::int64_t>::max() - static_cast<std::int64_t>(n)
                   : -static_cast<std::int64_t>(n) * 1'000'000));
  }
  item.group = text(2);
  if (n % 3 != 0) item.group_icon = text(3);
  item.kind = static_cast<ItemKind>(n % 6);  // 5 has no name: written as null
  if (n % 2 == 0) item.value_name = text(4);
  switch (n % 5) {
    case 0:
      item.meta = Json::object();
      break;
    case 1:
      break;  // null
    case 2:
      item.meta = Json::array();
      break;
    // Keys need the same escaping as values: for n = 3 the key is the overlong text and its value
    // the surrogate one.
    case 3: {
      Json meta = Json::object();
      meta[text(5)] = text(6);
      meta["numbers"] = Json::array({1.5, -0.0, 1e300, std::numeric_limits<std::uint64_t>::max(),
                                     std::numeric_limits<std::int64_t>::min()});
      meta["empty"] = Json::object();
      meta["flags"] = Json::array({true, false, nullptr, Json::array()});
      item.meta = std::move(meta);
      break;
    }
    default:
      item.meta = Json(text(7));
  }
  return item;
}

TEST(ScanResultText, MatchesTheGenericWriterOnTrickyValues) {
  std::vector<ScanResult> results;
  results.push_back({});  // empty texts, no items, zero totals
  ScanResult some;
  some.module_id = "bad \xFF id \"x\"";
  some.module_name = "caf\xC3\xA9\n";
  // The choices in `item_with` repeat every 60 indices, the common multiple of its remainders, so
  // 120 items go through each combination twice with different numbers.
  for (std::size_t n = 0; n < 120; ++n) some.items.push_back(item_with(n));
  some.total_size = std::numeric_limits<std::uint64_t>::max();
  some.elapsed_ms = 1234;
  results.push_back(some);
  ScanResult one;
  one.items.push_back(ScanItem{});  // every member at its default
  results.push_back(one);

  for (const ScanResult& result : results) {
    EXPECT_EQ(scan_result_text(result), wire::encode(result));
  }
}

// A result large enough to be written in parts gives the same text with one worker and
// with several, the parts' seams included.
TEST(ScanResultText, MatchesTheGenericWriterWhenWrittenInParts) {
  ScanResult large;
  large.module_id = "large";
  // 24581 items: not a multiple of 8192, nor of 2 or 5, so an even split cannot hide a fault at
  // the end of the list.
  for (std::size_t n = 0; n < 3 * 8192 + 5; ++n) large.items.push_back(item_with(n));
  const std::string expected = wire::encode(large);
  for (std::size_t workers : {1u, 2u, 5u}) {
    ScopedScanWorkers scoped(workers);
    EXPECT_EQ(scan_result_text(large), expected) << workers << " workers";
  }
}

}  // namespace
}  // namespace corvantix
