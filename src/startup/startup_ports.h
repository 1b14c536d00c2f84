#pragma once
// How the startup manager reaches the system: Run keys through the registry port,
// PowerShell 7 when it answers, else Windows PowerShell, and sc.exe by its System32 path.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "platform/context.h"
#include "platform/registry.h"

namespace corvantix::startup {

// One Run key: reads through the opened key, writes by hive and path.
class RunKey {
 public:
  RunKey(const platform::Registry& registry, platform::RegistryHive hive, std::string sub_key,
         std::unique_ptr<platform::RegistryKey> key)
      : registry_(registry), hive_(hive), sub_key_(std::move(sub_key)), key_(std::move(key)) {}

  Result<std::vector<platform::RegistryValue>> values() const { return key_->values(); }
  Result<std::optional<platform::RegistryValue>> value(std::string_view name) const {
    return key_->value(name);
  }
  // The value with its own type and bytes, replacing one of the same name.
  Status set_value(const platform::RegistryValue& value) const {
    return registry_.set_value(hive_, sub_key_, value);
  }
  Status delete_value(std::string_view name) const {
    return registry_.delete_value(hive_, sub_key_, name);
  }

 private:
  const platform::Registry& registry_;
  platform::RegistryHive hive_;
  std::string sub_key_;
  std::unique_ptr<platform::RegistryKey> key_;
};

// Exactly "HKCU" or "HKLM"; any other word gives nothing without touching the registry,
// and so does a key that cannot be opened. Writes are judged when they are made (the
// port opens the key for writing then).
std::optional<RunKey> open_run_key(const platform::Registry& registry, std::string_view hive_word,
                                   std::string_view sub_key);

// The text of a REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ value (UTF-16 with U+FFFD for bad
// units, trailing NULs removed, a list's texts joined by line feeds); none for other
// types.
std::optional<std::string> run_value_text(const platform::RegistryValue& value);

// Runs one script under "pwsh" when "pwsh -Version" (found on PATH, asked on every call)
// exits with 0, else under Windows PowerShell. An elevated process finds nothing on PATH
// (see the process port) and so always takes Windows PowerShell by its full path. Standard output
// as UTF-8 with U+FFFD for bad sequences and one leading byte-order mark removed, not trimmed;
// empty when the program cannot be started. `env` is added to the child's environment.
std::string find_powershell(
    const platform::Context& ctx, std::string_view script,
    const std::vector<std::pair<std::string, std::optional<std::string>>>& env = {});

struct ScOutput {
  int exit_code = -1;
  // Standard output, then a line feed and standard error when there is any.
  std::string text;
};

// sc.exe by its System32 path, without a window. An error when it cannot be started.
Result<ScOutput> run_sc(const platform::Context& ctx, const std::vector<std::string>& args);

}  // namespace corvantix::startup
