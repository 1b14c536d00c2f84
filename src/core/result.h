/*
 * Holds the outcome of an operation that can fail: Result keeps a value or an error, Status only
 * an optional error text. Both convert implicitly from Error, so a function returning either can
 * end with make_error. Callers test for success before they read the value or the text.
 */
#pragma once
// Errors cross every boundary as values carrying one text (no exceptions).
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace corvantix {

// A type of its own, so that Result<std::string> can tell an error text from a value.
struct Error {
  std::string message;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT: implicit on purpose
  Result(Error error) : v_(std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Throws std::bad_variant_access when an error is held, as error() does when a value is held.
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(v_).message; }
  Error take_error() && { return std::get<1>(std::move(v_)); }

  T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

 private:
  std::variant<T, Error> v_;
};

// Result of an operation with nothing to return.
class [[nodiscard]] Status {
 public:
  Status() = default;
  // Even an empty message makes this a failure, since only the presence of the text is tested.
  Status(Error error) : error_(std::move(error.message)) {}  // NOLINT
  static Status success() { return Status(); }

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Valid only after a failure: dereferencing the empty optional of a success is undefined.
  const std::string& error() const { return *error_; }

 private:
  std::optional<std::string> error_;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

}  // namespace corvantix
