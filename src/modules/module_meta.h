#pragma once
// Each module's last scan (when it ended, what it found, how long it took), kept in
// "history\module_meta.json" in the data folder and keyed by module id. Every scan of
// a module records its figures here; the module tiles show them.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/result.h"
#include "platform/context.h"
#include "wire/record.h"
#include "wire/time_text.h"

namespace corvantix {

struct ModuleMeta {
  std::optional<wire::TimePoint> last_run_at;  // UTC; null only where a stored entry had none
  std::uint32_t last_items = 0;
  std::uint64_t last_bytes = 0;
  std::uint64_t last_duration_ms = 0;

  bool operator==(const ModuleMeta&) const = default;
};

// Module id to its statistics. The order of the ids means nothing to any reader.
using ModuleMetaTable = std::map<std::string, ModuleMeta>;

// The data folder (".\Corvantix" when it cannot be resolved) joined with "history" and
// "module_meta.json"; nothing is created.
std::string module_meta_path(const platform::Context& ctx);

// The stored table. Never fails: a missing or unreadable file, text that is not UTF-8,
// blank text and any fault in the JSON (a top level that is not an object, a value of
// the wrong type, a key repeated inside one entry, a count out of range, a time that
// does not parse, text after the object) all give the empty table. Keys an entry does
// not know are ignored, missing ones take their defaults, and a module id given twice
// keeps its last entry.
ModuleMetaTable read_module_meta(const platform::Context& ctx, const std::string& path);

// Sets the module's entry to these figures and the current time, keeping every other
// entry, and rewrites the file through "module_meta.json.tmp" (creating "history" when
// missing). Errors: the system's text when the folder cannot be created, "open tmp: ",
// the system's text alone or "rename: " (write_json_atomic); the stored file is then
// unchanged. Callers ignore them: recording never changes the outcome of a scan.
Status record_module_meta(const platform::Context& ctx, std::string_view module_id,
                          std::uint32_t items, std::uint64_t bytes, std::uint64_t duration_ms);

// The stored table as compact JSON, "{}" when nothing is stored.
std::string list_module_meta(const platform::Context& ctx);

// Guards the file within this process; recording holds it for its whole read, change
// and rewrite, so two scans that end together both keep their entries.
std::mutex& module_meta_lock();

}  // namespace corvantix

namespace corvantix::wire {

template <>
struct Record<ModuleMeta> {
  static constexpr std::string_view name = "ModuleMeta";
  static constexpr auto fields =
      std::make_tuple(field("lastRunAt", &ModuleMeta::last_run_at),
                      defaulted_field("lastItems", &ModuleMeta::last_items),
                      defaulted_field("lastBytes", &ModuleMeta::last_bytes),
                      defaulted_field("lastDurationMs", &ModuleMeta::last_duration_ms));
};

}  // namespace corvantix::wire
