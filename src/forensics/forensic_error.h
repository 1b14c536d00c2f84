#pragma once
// The one error of the forensic subsystem, and the result type of its operations.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace corvantix::forensics {

class ForensicError {
 public:
  enum class Kind : std::uint8_t {
    not_found,        // "artifact not found: {}"
    admin_required,   // "admin elevation required for artifact {}" (the collector id)
    limit_reached,    // "read limit reached: {}" (the limit's name)
    invalid_request,  // "invalid request: {}"
    io,               // "io: {}" (the system's error text)
    parse,            // "parse: {}"
    timeout,          // "timeout after {} ms"
  };

  static ForensicError not_found(std::string what) { return {Kind::not_found, std::move(what)}; }
  static ForensicError admin_required(std::string id) {
    return {Kind::admin_required, std::move(id)};
  }
  static ForensicError limit_reached(std::string limit) {
    return {Kind::limit_reached, std::move(limit)};
  }
  static ForensicError invalid_request(std::string why) {
    return {Kind::invalid_request, std::move(why)};
  }
  static ForensicError io(std::string system_text) { return {Kind::io, std::move(system_text)}; }
  static ForensicError parse(std::string why) { return {Kind::parse, std::move(why)}; }
  static ForensicError timeout(std::uint64_t ms) { return {Kind::timeout, std::to_string(ms)}; }

  Kind kind() const { return kind_; }
  // The payload as the display form shows it.
  const std::string& detail() const { return detail_; }
  std::string display() const;

  friend bool operator==(const ForensicError&, const ForensicError&) = default;

 private:
  ForensicError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  Kind kind_;
  std::string detail_;
};

// Nothing, or the error.
using ForensicStatus = std::optional<ForensicError>;

// A value, or the error.
template <class T>
class ForensicResult {
 public:
  ForensicResult(T value) : v_(std::move(value)) {}              // NOLINT: implicit on purpose
  ForensicResult(ForensicError error) : v_(std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T* operator->() { return &value(); }
  T& operator*() { return value(); }
  const ForensicError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, ForensicError> v_;
};

}  // namespace corvantix::forensics
