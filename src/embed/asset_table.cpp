/*
 * Finds an entry by hashing the key once, using that hash to pick a displacement, and mixing both
 * into a slot number.
 */
#include "embed/asset_table.h"

namespace corvantix::embed {
namespace {

// Must match key_hash() and slot_hash() of tools/embed/embed_assets.py.
std::uint64_t key_hash(std::string_view key, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ull ^ seed;
  for (const char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

// The displacement is widened to 64 bits by the multiplication.
std::uint64_t slot_hash(std::uint64_t h, std::uint32_t displacement) {
  std::uint64_t x = h ^ (displacement * 0x9e3779b97f4a7c15ull);
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  x ^= x >> 31;
  return x;
}

}  // namespace

const AssetEntry* find_asset(const AssetTable& table, std::string_view key) {
  // Both sizes are divisors below, so neither may be zero.
  if (table.slots.empty() || table.displacements.empty()) return nullptr;
  const std::uint64_t h = key_hash(key, table.seed);
  const std::uint32_t d = table.displacements[h % table.displacements.size()];
  const AssetEntry& entry = table.slots[slot_hash(h, d) % table.slots.size()];
  // An unknown key also lands on some slot, so only this comparison tells a hit from a miss.
  return entry.key == key ? &entry : nullptr;
}

}  // namespace corvantix::embed
