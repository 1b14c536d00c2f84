#pragma once
// Registry port: the five root keys, keys opened for reading, typed values kept as the
// registry keeps their bytes, and the writes that removals and tweaks need. Windows
// reaches the 64-bit view of the real registry; the Linux stand-in keeps an emulated
// registry on disk in the stand-in root and reads and writes .reg files.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/text.h"

namespace corvantix::platform {

enum class RegistryHive : std::uint8_t {
  local_machine,
  current_user,
  classes_root,
  users,
  current_config
};

inline constexpr RegistryHive kAllRegistryHives[] = {
    RegistryHive::local_machine, RegistryHive::current_user, RegistryHive::classes_root,
    RegistryHive::users, RegistryHive::current_config};

// "HKLM", "HKCU", "HKCR", "HKU", "HKCC".
constexpr std::string_view hive_short_name(RegistryHive hive) {
  switch (hive) {
    case RegistryHive::local_machine:
      return "HKLM";
    case RegistryHive::current_user:
      return "HKCU";
    case RegistryHive::classes_root:
      return "HKCR";
    case RegistryHive::users:
      return "HKU";
    case RegistryHive::current_config:
      return "HKCC";
  }
  return "";
}

// "HKEY_LOCAL_MACHINE" and so on, as .reg files and reg.exe write them.
constexpr std::string_view hive_long_name(RegistryHive hive) {
  switch (hive) {
    case RegistryHive::local_machine:
      return "HKEY_LOCAL_MACHINE";
    case RegistryHive::current_user:
      return "HKEY_CURRENT_USER";
    case RegistryHive::classes_root:
      return "HKEY_CLASSES_ROOT";
    case RegistryHive::users:
      return "HKEY_USERS";
    case RegistryHive::current_config:
      return "HKEY_CURRENT_CONFIG";
  }
  return "";
}

// The hive of a short or long name written exactly in upper case; callers decide
// whether to fold case first.
constexpr std::optional<RegistryHive> hive_from_name(std::string_view name) {
  for (RegistryHive hive : kAllRegistryHives) {
    if (name == hive_short_name(hive) || name == hive_long_name(hive)) return hive;
  }
  return std::nullopt;
}

// Value types by the registry's numbers; any other number is kept as it comes.
namespace reg_type {
inline constexpr std::uint32_t none = 0;
inline constexpr std::uint32_t sz = 1;
inline constexpr std::uint32_t expand_sz = 2;
inline constexpr std::uint32_t binary = 3;
inline constexpr std::uint32_t dword = 4;
inline constexpr std::uint32_t dword_big_endian = 5;
inline constexpr std::uint32_t link = 6;
inline constexpr std::uint32_t multi_sz = 7;
inline constexpr std::uint32_t qword = 11;
}  // namespace reg_type

struct RegistryValue {
  std::string name;  // "" is the key's default value
  std::uint32_t type = reg_type::none;
  std::string data;  // the bytes as stored: UTF-16LE with terminators for the text types

  bool operator==(const RegistryValue&) const = default;
};

// Values built the way Windows programs store them: texts as UTF-16LE with one
// terminating NUL (a list with one NUL after each text and one more at its end),
// numbers little-endian.
inline RegistryValue registry_text_value(std::string name, std::string_view utf8,
                                         std::uint32_t type = reg_type::sz) {
  std::u16string wide = utf8_to_utf16(utf8);
  wide.push_back(u'\0');
  std::string data;
  for (char16_t c : wide) {
    data.push_back(static_cast<char>(c & 0xFF));
    data.push_back(static_cast<char>(c >> 8));
  }
  return {std::move(name), type, std::move(data)};
}

inline RegistryValue registry_multi_text_value(std::string name,
                                               const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) {
    joined += text;
    joined.push_back('\0');
  }
  return registry_text_value(std::move(name), joined, reg_type::multi_sz);
}

inline RegistryValue registry_number_value(std::string name, std::uint64_t number,
                                           std::uint32_t type = reg_type::dword) {
  const int bytes = type == reg_type::qword ? 8 : 4;
  std::string data;
  for (int i = 0; i < bytes; ++i) data.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
  return {std::move(name), type, std::move(data)};
}

using RegistryTime = std::chrono::system_clock::time_point;

struct RegistryKeyInfo {
  std::uint32_t subkey_count = 0;
  std::uint32_t value_count = 0;
  // None when the registry gives none or it lies outside the clock's range.
  std::optional<RegistryTime> last_write;
};

// One key opened for reading; closed when the object goes.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  virtual Result<RegistryKeyInfo> info() const = 0;
  // In the registry's order; a name that cannot be read is left out.
  virtual Result<std::vector<std::string>> subkey_names() const = 0;
  // Every value with its whole data, in the registry's order; a value whose name or data
  // cannot be read is left out.
  virtual Result<std::vector<RegistryValue>> values() const = 0;
  // The same for readers that must not miss one: the first value whose name is not
  // valid UTF-16 or that cannot be read fails the whole listing with the system's text.
  // Only the real registry can hold such names; the emulated one lists like values().
  virtual Result<std::vector<RegistryValue>> values_strict() const { return values(); }
  // One value by name (compared as the registry does, ignoring case), carrying the name
  // as asked; none when the key has no such value.
  virtual Result<std::optional<RegistryValue>> value(std::string_view name) const = 0;
  // A key below this one by relative path ("a\b"), opened for reading.
  virtual Result<std::unique_ptr<RegistryKey>> open(std::string_view subkey) const = 0;
};

// How the system's text of error 2 (no such key) ends, on Windows and in the stand-in.
inline constexpr std::string_view kRegistryNotFoundSuffix = " (os error 2)";

// Key paths are relative to the hive's root, written with "\" between names and
// without a leading "\"; "" is the root itself. Names compare ignoring case.
class Registry {
 public:
  virtual ~Registry() = default;
  virtual Result<std::unique_ptr<RegistryKey>> open_key(RegistryHive hive,
                                                        std::string_view path) const = 0;
  // The same, but none for a key that does not exist (system error 2); any other
  // failure (a key that exists but cannot be opened) keeps the system's text.
  virtual Result<std::optional<std::unique_ptr<RegistryKey>>> open_existing_key(
      RegistryHive hive, std::string_view path) const {
    auto key = open_key(hive, path);
    if (key) return std::optional<std::unique_ptr<RegistryKey>>(std::move(*key));
    if (key.error().ends_with(kRegistryNotFoundSuffix)) {
      return std::optional<std::unique_ptr<RegistryKey>>();
    }
    return std::move(key).take_error();
  }
  // Creates the key and every missing parent; an existing key stays as it is.
  virtual Status create_key(RegistryHive hive, std::string_view path) const = 0;
  // Sets one value of an existing key, replacing a value of the same name.
  virtual Status set_value(RegistryHive hive, std::string_view path,
                           const RegistryValue& value) const = 0;
  virtual Status delete_value(RegistryHive hive, std::string_view path,
                              std::string_view name) const = 0;
  // Deletes the key with everything below it; a root key cannot be deleted.
  virtual Status delete_tree(RegistryHive hive, std::string_view path) const = 0;
};

// The registry of this build: the real one (64-bit view) on Windows, the emulated one
// in the default stand-in root on Linux.
std::unique_ptr<Registry> make_system_registry();

namespace linux_standin {

// Linux build only. The emulated registry: one file per hive in "<root>/registry",
// each write applied under a lock and saved whole, so several processes can share it.
// An opened key reads the hive as it was when its root was opened.
class EmulatedRegistry : public Registry {
 public:
  // Applies a .reg file ("Windows Registry Editor Version 5.00"; UTF-16LE with a byte
  // order mark, or UTF-8): every line of it, or nothing when any line is wrong.
  virtual Status import_reg(std::string_view file_bytes) const = 0;
  // The key and everything below it as a .reg file, as reg.exe exports it (UTF-16LE
  // with a byte order mark, CR LF line ends).
  virtual Result<std::string> export_reg(RegistryHive hive, std::string_view path) const = 0;
};

using RegistryClock = std::function<RegistryTime()>;

// Writes are stamped with `now` (the system clock when empty).
std::unique_ptr<EmulatedRegistry> make_registry(const std::string& host_root,
                                                RegistryClock now = {});

}  // namespace linux_standin

}  // namespace corvantix::platform
