#pragma once
// The engine of modules whose engine is "powershell": it runs the module's script in
// PowerShell, reads the JSON the script prints as found items, and keeps the file items
// that exist, lie within the module's roots and are not globally ignored.
//
// What a script prints on standard output (UTF-8, optionally after a byte-order mark):
// one JSON array of items, or one item alone; an item is an object, or an array of its
// values in this order:
//
//   path          string, required
//   size          whole number, default 0
//   lastAccessed  RFC 3339 text with "Z", an offset or the word UTC
//   lastModified  the same
//   group         string, default the module's name
//   groupIcon     string, default the module's icon
//   kind          "file" (default), "registry-key", "registry-value", "pnp-device",
//                 "firewall-rule"
//   valueName     string
//   meta          any JSON value, default an empty object
//
// One item that breaks the format spoils the whole output.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "modules/manifest.h"
#include "modules/scan_item.h"
#include "platform/context.h"

namespace corvantix {

// One found item as a module script prints it.
struct RawItem {
  std::string path;
  std::uint64_t size = 0;
  std::optional<wire::TimePoint> last_accessed;
  std::optional<wire::TimePoint> last_modified;
  std::optional<std::string> group;
  std::optional<std::string> group_icon;
  std::optional<ItemKind> kind;
  std::optional<std::string> value_name;
  std::optional<wire::RawValue> meta;

  bool operator==(const RawItem&) const = default;
};

// The items of a script's standard output: an empty list for blank output or output
// that is not UTF-8; an error (the JSON reader's text) when it is not in the format.
Result<std::vector<RawItem>> parse_script_output(std::string_view stdout_bytes);

// The entries of a Windows PATH text in order: split at each ";" outside double
// quotes, the quotes removed, empty and relative entries left out (a program is never
// found through the current folder).
std::vector<std::string> absolute_path_entries(std::string_view path_variable);

// The absolute path of the interpreter for module scripts: "pwsh.exe" in the first
// folder of `path_variable` that holds one, otherwise Windows PowerShell in its system
// folder. There is no trial start.
std::string choose_module_powershell(const platform::Context& ctx,
                                     const std::optional<std::string>& path_variable);

struct PowerShellModuleOptions {
  // The absolute path of the interpreter to start; unset: `choose_module_powershell`
  // over the environment's PATH.
  std::function<std::string(const platform::Context&)> locate_interpreter;
  // Receives each diagnostic line, line feed included; unset: standard error.
  std::function<void(std::string_view line)> diagnostic;
};

// Never fails: every failure is an empty result with the module's id, name and time,
// and most write one "[corvantix] " diagnostic line. Looks at the thread's cancel flag
// once, before the script starts. `action_id` (a pipeline step's action) is passed as
// "-Action <id>" and in CORVANTIX_ACTION_ID.
ScanResult run_powershell_module(const platform::Context& ctx, const Manifest& manifest,
                                 const std::optional<std::string>& action_id,
                                 const PowerShellModuleOptions& options = {});

// "exit code: 3", or "exit code: 0xc0000005" when the code's top bit is set.
std::string exit_status_text(int exit_code);

}  // namespace corvantix
