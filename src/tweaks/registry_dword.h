#pragma once
// One DWORD setting in the registry, named by a hive word ("HKLM", "HKCU", "HKCR",
// "HKU", upper case only), a sub key and a value name: read it, write it (the key made
// first when missing), or delete it after a .reg backup of its key. The routines answer
// only whether they succeeded; their callers make the texts a user sees.
//
// Writes take the registry's own road: on Windows a short Windows PowerShell script
// (Set-ItemProperty), on the emulated registry of the Linux build the registry port.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cleanup/registry_removal.h"
#include "cleanup/removal.h"
#include "platform/recycle_bin.h"
#include "platform/registry.h"

namespace corvantix::tweaks {

// What the routines reach the registry through.
struct RegistryPorts {
  cleanup::RemovalPorts removal;  // the backups of deletions and their audit lines
  const platform::Registry& registry;
  const cleanup::RegTool& reg;  // reg.exe, or the emulated registry's answers to it
};

// The root key of a hive word; none for any other word.
std::optional<platform::RegistryHive> hive_of_word(std::string_view word);

// The value as a number: a 4-byte DWORD (little or big endian, widened without sign),
// an 8-byte QWORD (as signed), or a text (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) that is
// a decimal number with at most one sign once trimmed. None for anything else, a
// missing key or value, or an unknown hive word.
std::optional<std::int64_t> read_registry_dword(const platform::Registry& registry,
                                                std::string_view hive, std::string_view key,
                                                std::string_view name);

// The number of a value already read (the readings above).
std::optional<std::int64_t> registry_number_of(const platform::RegistryValue& value);

// The PowerShell script that writes `value`. A value that already exists as a text
// (`text_type` REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ) gets the number as its decimal
// text in that type, so a setting Windows keeps as text stays text; otherwise a DWORD.
// Sub key and value name stand in single-quoted literals, every quote character doubled.
std::string registry_dword_script(std::string_view hive, std::string_view key,
                                  std::string_view name, std::int64_t value,
                                  std::optional<std::uint32_t> text_type = std::nullopt);

// Runs that script: true exactly when its output begins with "OK".
bool set_registry_dword_with_powershell(const platform::Context& ctx, std::string_view hive,
                                        std::string_view key, std::string_view name,
                                        std::int64_t value,
                                        std::optional<std::uint32_t> text_type = std::nullopt);

// Writes the value (the text rule above included): through the registry port when the
// registry is the emulated one, else through the PowerShell script. Only "HKLM" and
// "HKCU" can be written, as PowerShell has drives for these two alone.
bool set_registry_dword(const RegistryPorts& ports, std::string_view hive, std::string_view key,
                        std::string_view name, std::int64_t value);

// delete_registry_item on "<hive>\<key>" and the value name: true when the key was
// backed up and the value deleted.
bool delete_registry_value_with_backup(const RegistryPorts& ports, std::string_view hive,
                                       std::string_view key, std::string_view name);

// The ports of this build over `ctx`: the system registry, its reg tool, the Recycle
// Bin and the process locks; `ctx` must outlive the object.
class SystemRegistryPorts {
 public:
  explicit SystemRegistryPorts(const platform::Context& ctx);
  ~SystemRegistryPorts();
  SystemRegistryPorts(const SystemRegistryPorts&) = delete;
  SystemRegistryPorts& operator=(const SystemRegistryPorts&) = delete;
  const RegistryPorts& get() const { return *ports_; }

 private:
  std::unique_ptr<platform::Registry> registry_;
  std::unique_ptr<cleanup::RegTool> reg_;
  std::unique_ptr<platform::RecycleBin> bin_;
  std::unique_ptr<RegistryPorts> ports_;
};

}  // namespace corvantix::tweaks
