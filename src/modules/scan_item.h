#pragma once
// What every scan engine returns: the found items of one module scan. Both records
// travel with snake_case keys in the declared order; every key is written, absent
// values as null.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "wire/raw_value.h"
#include "wire/record.h"
#include "wire/time_text.h"

namespace corvantix {

// Selects the removal routine of an item.
enum class ItemKind { file, registry_key, registry_value, pnp_device, firewall_rule };

struct ScanItem {
  std::string id;    // a new random version-4 UUID per item
  std::string path;  // what the removal routine of `kind` acts on
  std::uint64_t size = 0;
  std::optional<wire::TimePoint> last_accessed;
  std::optional<wire::TimePoint> last_modified;
  std::string group;
  std::optional<std::string> group_icon;
  ItemKind kind = ItemKind::file;
  std::optional<std::string> value_name;
  wire::RawValue meta;  // engine-specific: an object, or null

  bool operator==(const ScanItem&) const = default;
};

struct ScanResult {
  std::string module_id;
  std::string module_name;
  std::vector<ScanItem> items;
  std::uint64_t total_size = 0;
  std::uint64_t elapsed_ms = 0;

  bool operator==(const ScanResult&) const = default;
};

// Larger items first; items of equal size keep the order in which they were found.
void sort_largest_first(std::vector<ScanItem>& items);

// A file time as the wire's time type (the file system's times are the system clock's).
inline wire::TimePoint to_wire_time(std::chrono::system_clock::time_point t) {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(t);
}

}  // namespace corvantix

namespace corvantix::wire {

template <>
struct Enum<ItemKind> {
  static constexpr std::string_view name = "ItemKind";
  static constexpr EnumName<ItemKind> values[] = {
      {ItemKind::file, "file"},
      {ItemKind::registry_key, "registry-key"},
      {ItemKind::registry_value, "registry-value"},
      {ItemKind::pnp_device, "pnp-device"},
      {ItemKind::firewall_rule, "firewall-rule"},
  };
};

template <>
struct Record<ScanItem> {
  static constexpr std::string_view name = "ScanItem";
  static constexpr auto fields = std::make_tuple(
      field("id", &ScanItem::id), field("path", &ScanItem::path), field("size", &ScanItem::size),
      field("last_accessed", &ScanItem::last_accessed),
      field("last_modified", &ScanItem::last_modified), field("group", &ScanItem::group),
      field("group_icon", &ScanItem::group_icon), field("kind", &ScanItem::kind),
      field("value_name", &ScanItem::value_name), field("meta", &ScanItem::meta));
};

template <>
struct Record<ScanResult> {
  static constexpr std::string_view name = "ScanResult";
  static constexpr auto fields = std::make_tuple(
      field("module_id", &ScanResult::module_id), field("module_name", &ScanResult::module_name),
      field("items", &ScanResult::items), field("total_size", &ScanResult::total_size),
      field("elapsed_ms", &ScanResult::elapsed_ms));
};

}  // namespace corvantix::wire
