#pragma once
// One registry setting of a catalogue changed by the calling rule of client.h: a
// machine-wide (HKLM) row needs administrator rights, so a process that is not elevated
// hands the change to the worker as one task; every other change runs in this process.
// The tweaks and the privacy toggles change their rows this one way.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "elevated/client.h"
#include "elevated/task_files.h"

namespace corvantix::elevated {

struct SettingChange {
  bool ok = false;
  bool state = false;  // as read back after the change
  std::string message;
};

// `hive` is the row's hive word, none when the id names no row ("unknown id"). An
// "HKLM" row goes through `run` as `task` unless `elevated`; every other runs
// `apply_here`. The state is `read_state()` unless the elevated run itself failed,
// whose text is then the message.
SettingChange change_setting(std::optional<std::string_view> hive, bool elevated,
                             const ElevatedTaskRunner& run, ElevatedTask task,
                             const std::function<ElevatedResult()>& apply_here,
                             const std::function<bool()>& read_state);

}  // namespace corvantix::elevated
