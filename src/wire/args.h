#pragma once
// Decoding of command arguments by key. Every failure comes back as the text the
// front-end sees: "invalid args `key` for command `name`: " and the reason.
//
//   Arguments args(invocation_json);                       // or Arguments::bytes()
//   Result<std::string> id = arg_text("get_pipeline", "id", args);
//   Result<std::optional<std::uint32_t>> limit = arg_opt<std::uint32_t>("audit_log_read", "limit",
//   args); Result<ScanOptions> options = arg<ScanOptions>("run_scan", "options", args);  // a
//   declared record
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "wire/json_fwd.h"
#include "wire/record.h"

namespace corvantix::wire {

// The arguments of one invocation: a JSON value (normally an object keyed by argument
// name) or a raw byte payload, which no command accepts. Refers to the value; it does
// not own it.
class Arguments {
 public:
  explicit Arguments(const Json& value) : value_(&value) {}
  static Arguments bytes() { return Arguments(); }

  bool is_bytes() const { return value_ == nullptr; }
  const Json* value() const { return value_; }

 private:
  Arguments() = default;
  const Json* value_ = nullptr;
};

namespace detail {

enum class Lookup { found, absent, failed };

// Finds the value under `key`; on failure `error` holds the whole rejection text.
Lookup find_argument(std::string_view command, std::string_view key, const Arguments& args,
                     bool optional, const Json*& value, std::string& error);
std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason);
bool is_null(const Json& v);

}  // namespace detail

// Absent, or null: an empty optional.
template <class T>
Result<std::optional<T>> arg_opt(std::string_view command, std::string_view key,
                                 const Arguments& args) {
  const Json* value = nullptr;
  std::string error;
  switch (detail::find_argument(command, key, args, true, value, error)) {
    case detail::Lookup::failed:
      return make_error(std::move(error));
    case detail::Lookup::absent:
      return std::optional<T>();
    case detail::Lookup::found:
      break;
  }
  if (detail::is_null(*value)) return std::optional<T>();
  std::optional<T> out(std::in_place);
  DecodeError err;
  if (!Codec<T>::decode(*value, *out, err)) {
    return make_error(detail::invalid_args(command, key, err.message));
  }
  return out;
}

// A required argument; T is any type with a Codec (integers, records, texts...).
// A std::optional<U> behaves as arg_opt<U>.
template <class T>
Result<T> arg(std::string_view command, std::string_view key, const Arguments& args) {
  if constexpr (is_optional_v<T>) {
    return arg_opt<typename T::value_type>(command, key, args);
  } else {
    const Json* value = nullptr;
    std::string error;
    if (detail::find_argument(command, key, args, false, value, error) != detail::Lookup::found) {
      return make_error(std::move(error));
    }
    T out{};
    DecodeError err;
    if (!Codec<T>::decode(*value, out, err)) {
      return make_error(detail::invalid_args(command, key, err.message));
    }
    return out;
  }
}

Result<std::string> arg_text(std::string_view command, std::string_view key, const Arguments& args);
Result<std::optional<std::string>> arg_text_opt(std::string_view command, std::string_view key,
                                                const Arguments& args);
Result<bool> arg_bool(std::string_view command, std::string_view key, const Arguments& args);
Result<std::optional<bool>> arg_bool_opt(std::string_view command, std::string_view key,
                                         const Arguments& args);
Result<std::vector<std::string>> arg_text_list(std::string_view command, std::string_view key,
                                               const Arguments& args);
Result<std::optional<std::vector<std::string>>> arg_text_list_opt(std::string_view command,
                                                                  std::string_view key,
                                                                  const Arguments& args);

}  // namespace corvantix::wire
