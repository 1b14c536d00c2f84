#pragma once
// The fixed catalogue of privacy toggles: each one DWORD value with the value that
// hardens it and the value that relaxes it (-1: relax by deleting the value after a
// backup).
#include <cstdint>
#include <span>
#include <string_view>

namespace corvantix::privacy {

struct PrivacyToggleDef {
  std::string_view id;
  std::string_view label;
  std::string_view description;
  // "Telemetry", "Advertising", "Personalization", "Search", "Lock screen", "Permissions"
  std::string_view category;
  std::string_view hive;  // "HKCU" or "HKLM"
  std::string_view key;
  std::string_view value_name;
  std::string_view impact;  // "low" or "medium"
  std::int64_t hardened_value;
  std::int64_t default_value;
};

// In listing order.
std::span<const PrivacyToggleDef> privacy_catalogue();

// The row with exactly this id, or null.
const PrivacyToggleDef* find_privacy_toggle(std::string_view id);

}  // namespace corvantix::privacy
