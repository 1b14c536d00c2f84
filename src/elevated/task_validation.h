#pragma once
// What the worker checks of each task before it runs it. A refused task gets a result
// with ok false and the refusal text; the batch goes on.
#include <optional>
#include <string>
#include <string_view>

#include "elevated/task_files.h"

namespace corvantix::elevated {

// The refusal text, or none when the task may run. Lengths are UTF-8 bytes; letters and
// digits are ASCII only; published names and instance ids are judged trimmed.
std::optional<std::string> validate_elevated_task(const ElevatedTask& task);

// The task as the run hands it on: published names and instance ids trimmed of Unicode
// white space.
ElevatedTask prepared_for_run(const ElevatedTask& task);

// The single checks, for callers that judge a value before they hand it over.
// `trimmed` is already trimmed: "Invalid instance id length", "Instance id must not start
// with a switch character" or "Invalid instance id characters".
std::optional<std::string> instance_id_problem(std::string_view trimmed);
// "oem", one or more digits, ".inf", 8 to 16 bytes, lower case.
bool is_published_name(std::string_view trimmed);
// A first subtag of 2 or 3 lower-case letters, then subtags of "-" and 1 to 8 letters or
// digits; 1 to 32 bytes in all.
bool is_locale_code(std::string_view code);

}  // namespace corvantix::elevated
