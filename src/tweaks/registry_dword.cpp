/*
 * Reads, writes and deletes one registry value that stands for a number. Reading opens the key,
 * takes the raw value and turns its bytes or text into a signed 64-bit number, or none when they
 * do not form one. Writing first looks at how the value is stored now, so that a text stays a
 * text, then runs a filled PowerShell script or, on the emulated registry, calls the registry port
 * directly. Deleting is handed to the cleanup code. SystemRegistryPorts owns the objects that
 * these functions borrow through RegistryPorts.
 */
#include "tweaks/registry_dword.h"

#include <charconv>
#include <limits>

#include "cleanup/audit_log.h"
#include "common/powershell_literal.h"
#include "common/powershell_runner.h"
#include "common/script_slots.h"
#include "core/text.h"
#include "tweaks/tweak_scripts.h"

namespace corvantix::tweaks {

namespace {

using platform::RegistryHive;
using platform::RegistryValue;
namespace reg_type = platform::reg_type;

// Walks from the last byte to the first, so the first byte ends up lowest: 2A 01 00 00 gives
// 0x12A, which is 298. More than eight bytes would push the high ones out, so callers check the
// size first.
std::uint64_t little_endian(std::string_view bytes) {
  std::uint64_t n = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) n = (n << 8) | static_cast<unsigned char>(bytes[i]);
  return n;
}

// Pairs the bytes as UTF-16, low byte first; the loop bound drops an odd last byte. Terminating
// NULs are stripped, since decimal would otherwise stop at them and refuse the text.
std::string decoded_text(const RegistryValue& value) {
  std::u16string wide;
  for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
    wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(value.data[i]) |
                                         (static_cast<unsigned char>(value.data[i + 1]) << 8)));
  }
  while (!wide.empty() && wide.back() == u'\0') wide.pop_back();
  // The NULs left inside a list separate its strings. As line breaks they make a list of "1" and
  // "2" fail in decimal, while a list holding just "1" reads as 1.
  if (value.type == reg_type::multi_sz) {
    for (char16_t& c : wide) {
      if (c == u'\0') c = u'\n';
    }
  }
  return utf16_to_utf8(wide);
}

// Decimal with at most one sign; from_chars takes "-" itself but never "+".
std::optional<std::int64_t> decimal(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // Without this check "+-5" would lose its plus and be read as -5.
    if (text.starts_with('-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::int64_t n = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, n, 10);
  // The whole text must be consumed: "12a" stops at the "a" and gives none, as does a number that
  // does not fit 64 bits.
  if (error != std::errc() || stop != end) return std::nullopt;
  return n;
}

bool is_text_type(std::uint32_t type) {
  return type == reg_type::sz || type == reg_type::expand_sz || type == reg_type::multi_sz;
}

std::string_view powershell_type(std::optional<std::uint32_t> text_type) {
  if (!text_type) return "DWord";
  switch (*text_type) {
    case reg_type::expand_sz:
      return "ExpandString";
    case reg_type::multi_sz:
      return "MultiString";
    default:
      return "String";
  }
}

// The type of an existing text value at the place; none when it is absent or no text.
std::optional<std::uint32_t> existing_text_type(const platform::Registry& registry,
                                                RegistryHive hive, std::string_view key,
                                                std::string_view name) {
  auto opened = registry.open_key(hive, key);
  // A key that cannot be opened counts as holding no text, so set_registry_dword goes on to write
  // a DWORD.
  if (!opened) return std::nullopt;
  auto value = (*opened)->value(name);
  if (!value || !value->has_value() || !is_text_type((*value)->type)) return std::nullopt;
  return (*value)->type;
}

// Narrower than hive_of_word, which also accepts HKCR and HKU for reading.
bool is_writable_hive(std::string_view word) { return word == "HKLM" || word == "HKCU"; }

}  // namespace

std::optional<RegistryHive> hive_of_word(std::string_view word) {
  if (word == "HKLM") return RegistryHive::local_machine;
  if (word == "HKCU") return RegistryHive::current_user;
  if (word == "HKCR") return RegistryHive::classes_root;
  if (word == "HKU") return RegistryHive::users;
  return std::nullopt;
}

std::optional<std::int64_t> registry_number_of(const RegistryValue& value) {
  if ((value.type == reg_type::dword || value.type == reg_type::dword_big_endian) &&
      value.data.size() == 4) {
    std::uint64_t n = little_endian(value.data);
    if (value.type == reg_type::dword_big_endian) {
      // Reverses the four bytes: stored 00 00 00 05 was read as 0x05000000 and becomes 5. The
      // 64-bit n keeps the shifts from overflowing.
      n = ((n & 0xFF) << 24) | ((n & 0xFF00) << 8) | ((n >> 8) & 0xFF00) | (n >> 24);
    }
    return static_cast<std::int64_t>(n);
  }
  // Values with the top bit set come out negative here, unlike DWORDs: eight FF bytes read as -1.
  if (value.type == reg_type::qword && value.data.size() == 8) {
    return static_cast<std::int64_t>(little_endian(value.data));
  }
  if (is_text_type(value.type)) return decimal(trim_unicode(decoded_text(value)));
  return std::nullopt;
}

std::optional<std::int64_t> read_registry_dword(const platform::Registry& registry,
                                                std::string_view hive, std::string_view key,
                                                std::string_view name) {
  const auto root = hive_of_word(hive);
  if (!root) return std::nullopt;
  auto opened = registry.open_key(*root, key);
  if (!opened) return std::nullopt;
  auto value = (*opened)->value(name);
  if (!value || !value->has_value()) return std::nullopt;
  return registry_number_of(**value);
}

std::string registry_dword_script(std::string_view hive, std::string_view key,
                                  std::string_view name, std::int64_t value,
                                  std::optional<std::uint32_t> text_type) {
  const std::string number = std::to_string(value);
  // A text type gets a quoted literal such as '1', a DWORD the bare number 1.
  const std::string shown = text_type ? "'" + number + "'" : number;
  const std::string path = powershell_single_quoted(std::string(hive) + ":\\" + std::string(key));
  // The slots for path and name include their quote marks, because the literals put in their place
  // bring their own. The number and type slots have none, so those values go in as they are.
  return fill_script_slots(dword_write_script(), {{"'KEY_PATH'", path},
                                                  {"'VALUE_NAME'", powershell_single_quoted(name)},
                                                  {"VALUE_TEXT", shown},
                                                  {"VALUE_TYPE", powershell_type(text_type)}});
}

bool set_registry_dword_with_powershell(const platform::Context& ctx, std::string_view hive,
                                        std::string_view key, std::string_view name,
                                        std::int64_t value,
                                        std::optional<std::uint32_t> text_type) {
  const std::string answer =
      run_powershell(ctx, registry_dword_script(hive, key, name, value, text_type));
  // A prefix test, so a line break after the "OK" does no harm; empty output counts as failure.
  return answer.size() >= 2 && answer.starts_with("OK");
}

bool set_registry_dword(const RegistryPorts& ports, std::string_view hive, std::string_view key,
                        std::string_view name, std::int64_t value) {
  if (!is_writable_hive(hive)) return false;
  // hive_of_word knows both writable words, so the check above makes this dereference valid.
  const RegistryHive root = *hive_of_word(hive);
  // Looked up before anything is written, because the type of the old value decides the form of
  // the new one on both roads.
  const auto text_type = existing_text_type(ports.registry, root, key, name);
  // The kind of the registry object picks the road at run time. The script road leaves here, so
  // the key creation and range check below apply to the emulated registry alone.
  if (!dynamic_cast<const platform::linux_standin::EmulatedRegistry*>(&ports.registry)) {
    return set_registry_dword_with_powershell(ports.removal.ctx, hive, key, name, value, text_type);
  }
  if (!ports.registry.create_key(root, key)) return false;
  const std::string number = std::to_string(value);
  RegistryValue written;
  if (!text_type) {
    // A DWORD holds 32 bits; PowerShell refuses what does not fit them.
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::uint32_t>::max()) {
      return false;
    }
    // Negative numbers wrap to their 32-bit pattern: -1 is stored as 0xFFFFFFFF and
    // registry_number_of later reads it as 4294967295.
    written = platform::registry_number_value(std::string(name), static_cast<std::uint32_t>(value));
  } else if (*text_type == reg_type::multi_sz) {
    written = platform::registry_multi_text_value(std::string(name), {number});
  } else {
    written = platform::registry_text_value(std::string(name), number, *text_type);
  }
  return ports.registry.set_value(root, key, written).ok();
}

bool delete_registry_value_with_backup(const RegistryPorts& ports, std::string_view hive,
                                       std::string_view key, std::string_view name) {
  // The reg.exe form of the path, "HKLM\key", without the colon that the PowerShell drive path
  // needs.
  const std::string path = std::string(hive) + "\\" + std::string(key);
  return cleanup::delete_registry_item(ports.removal, ports.reg, path, name).ok;
}

// ports_ holds references to the three objects before it. The members are built in the order the
// class declares them and destroyed in reverse, so ports_ must stay declared last.
SystemRegistryPorts::SystemRegistryPorts(const platform::Context& ctx)
    : registry_(platform::make_system_registry()),
      reg_(cleanup::make_system_reg_tool(ctx)),
      bin_(platform::make_recycle_bin(ctx)),
      ports_(std::make_unique<RegistryPorts>(RegistryPorts{
          cleanup::RemovalPorts{ctx, *bin_, cleanup::system_process_locks()}, *registry_, *reg_})) {
}

SystemRegistryPorts::~SystemRegistryPorts() = default;

}  // namespace corvantix::tweaks
