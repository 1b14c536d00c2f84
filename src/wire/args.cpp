/*
 * Looks up one argument of a command by key and builds the rejection text when it cannot be had.
 * The templates in args.h call find_argument first, decode the value it points to through Codec,
 * and wrap a decoding failure with the same invalid_args. The named functions at the end are those
 * templates applied to common types.
 */
#include "wire/args.h"

#include <nlohmann/json.hpp>

namespace corvantix::wire {

namespace detail {

std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
  std::string out = "invalid args `";
  out += key;
  out += "` for command `";
  out += command;
  out += "`: ";
  out += reason;
  return out;
}

// `value` is set only on `found` and `error` only on `failed`. The pointer leads into the JSON
// that `args` refers to, so that JSON must outlive its use.
Lookup find_argument(std::string_view command, std::string_view key, const Arguments& args,
                     bool optional, const Json*& value, std::string& error) {
  const std::string name(command);
  if (key.empty()) {
    error =
        invalid_args(command, key,
                     "command " + name + " has an argument with no name with a non-optional value");
    return Lookup::failed;
  }
  // Has to come before args.value() is dereferenced, because a byte payload is held as a null
  // pointer. An optional argument is refused here too.
  if (args.is_bytes()) {
    error = invalid_args(command, key,
                         "command " + name + " expected a value for key " + std::string(key) +
                             " but the IPC call used a bytes payload");
    return Lookup::failed;
  }
  const Json& all = *args.value();
  if (all.is_object()) {
    // The arguments are the command's record: a key given twice is refused, whatever
    // else repeats is not looked at.
    const Json* found = nullptr;
    // The loop goes on after a match, since a lookup that stopped at the first one would miss a
    // repeated key.
    for (auto it = all.begin(); it != all.end(); ++it) {
      if (it.key() != key) continue;
      if (found != nullptr) {
        error = invalid_args(command, key, "duplicate field `" + std::string(key) + "`");
        return Lookup::failed;
      }
      found = &*it;
    }
    if (found != nullptr) {
      value = found;
      return Lookup::found;
    }
  }
  // Arguments that are not an object end up here as well: with `[1]`, an optional key is absent
  // and a required one is reported missing.
  if (optional) return Lookup::absent;
  error =
      invalid_args(command, key, "command " + name + " missing required key " + std::string(key));
  return Lookup::failed;
}

bool is_null(const Json& v) { return v.is_null(); }

}  // namespace detail

Result<std::string> arg_text(std::string_view command, std::string_view key,
                             const Arguments& args) {
  return arg<std::string>(command, key, args);
}

// A missing key and a null both give an empty optional, while a repeated key is still an error.
Result<std::optional<std::string>> arg_text_opt(std::string_view command, std::string_view key,
                                                const Arguments& args) {
  return arg_opt<std::string>(command, key, args);
}

Result<bool> arg_bool(std::string_view command, std::string_view key, const Arguments& args) {
  return arg<bool>(command, key, args);
}

Result<std::optional<bool>> arg_bool_opt(std::string_view command, std::string_view key,
                                         const Arguments& args) {
  return arg_opt<bool>(command, key, args);
}

Result<std::vector<std::string>> arg_text_list(std::string_view command, std::string_view key,
                                               const Arguments& args) {
  return arg<std::vector<std::string>>(command, key, args);
}

Result<std::optional<std::vector<std::string>>> arg_text_list_opt(std::string_view command,
                                                                  std::string_view key,
                                                                  const Arguments& args) {
  return arg_opt<std::vector<std::string>>(command, key, args);
}

}  // namespace corvantix::wire
