#pragma once
// The fixed catalogue of system tweaks: each one DWORD value with the value that applies
// it and the value that reverts it (-1: revert by deleting the value after a backup).
// "classic-context-menu" is the exception: it is applied by the existence of its key.
#include <cstdint>
#include <span>
#include <string_view>

namespace corvantix::tweaks {

struct TweakDef {
  std::string_view id;
  std::string_view label;
  std::string_view description;
  std::string_view category;  // "Explorer", "UI", "Performance", "Network", "Security", "System"
  std::string_view hive;      // "HKCU" or "HKLM"
  std::string_view key;
  std::string_view value_name;  // "" in the key-based row
  std::string_view impact;      // "low", "medium", "high"
  std::int64_t tweaked_value;
  std::int64_t default_value;
};

inline constexpr std::string_view kClassicContextMenu = "classic-context-menu";

// In listing order.
std::span<const TweakDef> tweak_catalogue();

// The row with exactly this id, or null.
const TweakDef* find_tweak(std::string_view id);

}  // namespace corvantix::tweaks
