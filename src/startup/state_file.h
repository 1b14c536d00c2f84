#pragma once
// "startup-state.json" in the data folder: how each startup entry that the startup
// manager disabled can be restored. Read by the listing, read and written by the toggle
// and by the elevated worker's service task.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "core/result.h"
#include "platform/context.h"

namespace corvantix::startup {

struct RegistryRecord {
  std::string hive;
  std::string view;  // always written empty
  std::string sub_key;
  std::string original_name;
  std::string renamed_to;
  std::string command;
  // The value's registry type (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) for a restore from
  // this record; absent in files of older versions, which meant REG_SZ.
  std::optional<std::uint32_t> value_type;
  bool operator==(const RegistryRecord&) const = default;
};

struct ShortcutRecord {
  std::string original_path;
  std::string moved_to;
  std::string name;
  bool operator==(const ShortcutRecord&) const = default;
};

struct ServiceRecord {
  std::string service_name;
  std::string original_start_type;
  bool original_delayed_auto_start = false;
  std::string display_name;
  bool operator==(const ServiceRecord&) const = default;
};

// Never written by this version; kept as read.
struct TaskRecord {
  std::string task_path;
  bool operator==(const TaskRecord&) const = default;
};

using DisabledRecord = std::variant<RegistryRecord, ShortcutRecord, ServiceRecord, TaskRecord>;

struct StateFile {
  // Keyed by the entry's id ("reg::", "file::", "svc::").
  std::map<std::string, DisabledRecord> disabled;
  bool operator==(const StateFile&) const = default;
};

// What load_startup_state found. A file that exists but does not decode is reported,
// never taken as empty: saving over it would lose every record it holds.
struct LoadedState {
  StateFile state;
  // Set when the file exists and cannot be read or decoded; `state` is then empty.
  std::optional<std::string> unreadable;
};

// The data folder (".\Corvantix" when unresolved) joined with "startup-state.json".
std::string startup_state_path(const platform::Context& ctx);

// A missing file, or one holding only white space, is an empty state. One leading UTF-8
// byte-order mark is skipped.
LoadedState load_startup_state(const platform::Context& ctx);

// The text without touching the disk (`unreadable` carries the decoder's message).
LoadedState decode_startup_state(std::string_view text);
std::string encode_startup_state(const StateFile& state);

// Creates the folder, then replaces the file in one step (write_json_atomic).
Status save_startup_state(const platform::Context& ctx, const StateFile& state);

// The answer of every toggle while the file cannot be read.
std::string unreadable_state_message(const std::string& reason);

}  // namespace corvantix::startup
