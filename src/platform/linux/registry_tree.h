#pragma once
// The emulated registry's keys in memory, and the .reg text that reads into them and
// is written from them. Shared by the on-disk store and the .reg codec.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/registry.h"

namespace corvantix::platform::linux_standin {

struct RegistryNode {
  std::string name;
  std::uint64_t last_write = 0;       // 100 ns ticks since 1601 as Windows counts; 0: none
  std::vector<RegistryValue> values;  // in the order they were created
  std::vector<std::unique_ptr<RegistryNode>> subkeys;  // by upper-cased name, as Windows lists

  RegistryNode* find_subkey(std::string_view child) const;
  RegistryValue* find_value(std::string_view value_name);
  const RegistryValue* find_value(std::string_view value_name) const;
  // Inserts at its sorted place; the caller makes sure no key of that name exists.
  RegistryNode& add_subkey(std::string child, std::uint64_t stamp);
  // False when there is no such sub-key.
  bool remove_subkey(std::string_view child);
};

// "a\b\c" to its names. "" is the root; one "\" at the end is allowed; a leading "\"
// or an empty name in between is refused.
Result<std::vector<std::string>> split_registry_path(std::string_view path);

// One change a .reg file asks for, in file order.
struct RegFileChange {
  enum class Kind { create_key, delete_key, set_value, delete_value };
  Kind kind = Kind::create_key;
  RegistryHive hive = RegistryHive::current_user;
  std::vector<std::string> path;
  RegistryValue value;  // the value to set, or only the name of the one to delete
};

// Reads a whole .reg file; a failure names the first wrong line ("line N: ...").
Result<std::vector<RegFileChange>> parse_reg_file(std::string_view file_bytes);

// The key at `path` of `hive` and its sub-keys as a .reg file: UTF-16LE with a byte
// order mark and CR LF line ends.
std::string write_reg_file(RegistryHive hive, const std::vector<std::string>& path,
                           const RegistryNode& node);

}  // namespace corvantix::platform::linux_standin
