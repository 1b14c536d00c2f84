#pragma once
// Removal of registry keys and values. The key is exported to a .reg backup in the data
// folder's "registry-backups" first, and only a successful export is followed by the
// deletion: nothing is deleted without a backup.
//
// Both steps are what reg.exe does with "export" and "delete". On Windows reg.exe itself
// runs, started by its full path; where the registry of the build is the emulated one,
// its own .reg export and deletion answer the same argument vectors instead.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cleanup/removal.h"
#include "core/result.h"
#include "platform/clock.h"
#include "platform/context.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace corvantix::cleanup {

// Runs reg.exe's argument vectors: {"export", key, file, "/y"}, {"delete", key,
// ["/v", name | "/ve"], "/f"} and {"add", key, ["/v", name | "/ve"], ["/t", type],
// ["/d", data], "/f"} and {"import", file}. An error when the program cannot be started; otherwise
// its exit code and both outputs.
class RegTool {
 public:
  virtual ~RegTool() = default;
  virtual Result<platform::ProcessOutput> run(const std::vector<std::string>& args) const = 0;
};

// reg.exe of the system folder, started by its full path.
std::unique_ptr<RegTool> make_reg_exe(const platform::Context& ctx);
// The same vectors over an emulated registry: the backup written through `ctx`'s file
// system, a failure answered as exit code 1 with "ERROR: " and the reason on standard
// error. `registry` must outlive the tool.
std::unique_ptr<RegTool> make_emulated_reg(
    const platform::Context& ctx, const platform::linux_standin::EmulatedRegistry& registry);
// The emulated one over the build's registry when that registry is emulated, else
// reg.exe.
std::unique_ptr<RegTool> make_system_reg_tool(const platform::Context& ctx);

// "YYYYMMDD-HHMMSS-<key>[__<value>].reg" for the UTC instant `at`, every character of
// key and value outside A-Z, a-z and 0-9 replaced by one "_".
std::string registry_backup_file_name(platform::TimePoint at, std::string_view key,
                                      std::optional<std::string_view> value_name);

// Backs the key up, then deletes the value when a name is given ("" is the key's
// default value), else the key with everything below it. A key that names a root key
// alone, and a key or value name that begins with "/" or "-" (reg.exe would read it as
// a switch), are refused before anything runs. Audit line "reg-delete-value" or
// "reg-delete-key" on success, "reg-delete" on any failure; the result's path is
// "key\\value" for a removed value, else the key as given.
DeleteResult delete_registry_item(const RemovalPorts& ports, const RegTool& reg,
                                  std::string_view key, std::optional<std::string_view> value_name);
// The same with make_system_reg_tool(ports.ctx).
DeleteResult delete_registry_item(const RemovalPorts& ports, std::string_view key,
                                  std::optional<std::string_view> value_name);

}  // namespace corvantix::cleanup
