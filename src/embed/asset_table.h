#pragma once
// The table of files the executable carries: each entry holds a file's key (its path
// below the front-end output folder, with a leading "/") and its Brotli-compressed
// bytes. The build generates the tables; entries sit at the slots of a minimal
// perfect hash, so a lookup is one hash, one probe and one key comparison.
#include <cstdint>
#include <span>
#include <string_view>

namespace corvantix::embed {

struct AssetEntry {
  std::string_view key;
  std::string_view data;  // one Brotli stream
};

struct AssetTable {
  std::span<const AssetEntry> slots;
  std::span<const std::uint32_t> displacements;  // one per hash bucket
  std::uint64_t seed = 0;
  // SHA-256 of the page's script bundle as a policy hash source ("'sha256-…'"),
  // empty when the page loads no module script.
  std::string_view script_hash;
};

// The entry whose key is exactly `key`, or null.
const AssetEntry* find_asset(const AssetTable& table, std::string_view key);

}  // namespace corvantix::embed
