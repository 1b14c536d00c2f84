#pragma once
// The rule members of a module manifest that steer the registry, duplicates, content
// and discover engines. Each engine reads only its own member.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvantix {

struct RegistryRule {
  std::string hive;  // short or long root name, e.g. "HKCU"
  std::string key_path;
  bool recursive = false;
  std::optional<std::uint32_t> max_depth;
  std::optional<std::string> value_name_pattern;
  std::optional<std::string> value_data_pattern;
  std::optional<std::uint32_t> older_than_days;
  std::optional<bool> return_keys;  // empty: the engine's default

  bool operator==(const RegistryRule&) const = default;
};

struct DuplicatesRule {
  std::vector<std::string> paths;
  std::vector<std::string> include;
  std::vector<std::string> exclude;
  std::optional<std::uint64_t> min_size_bytes;
  std::optional<std::uint32_t> max_files;

  bool operator==(const DuplicatesRule&) const = default;
};

struct ContentRule {
  std::vector<std::string> paths;
  std::vector<std::string> include;
  std::vector<std::string> exclude;
  std::string pattern;  // compiled by the engine, not when the manifest is read
  std::optional<std::uint64_t> max_file_bytes;
  std::optional<std::uint32_t> max_files;

  bool operator==(const ContentRule&) const = default;
};

struct DiscoverOverride {
  std::optional<std::string> label;
  std::optional<std::string> icon;

  bool operator==(const DiscoverOverride&) const = default;
};

struct DiscoverRule {
  std::vector<std::string> roots;
  std::optional<std::uint32_t> max_depth;
  std::vector<std::string> cache_names;
  std::vector<std::string> deny_segments;
  std::optional<std::uint64_t> min_size_bytes;
  // Keyed by application folder name as written; the written form has no fixed order.
  std::map<std::string, DiscoverOverride> overrides;

  bool operator==(const DiscoverRule&) const = default;
};

}  // namespace corvantix
