/*
 * Holds a JSON value in one of three states: a heap value, or no pointer with a flag that says
 * whether it reads as {} or null. Reading never allocates through the const get(); the other get()
 * creates the heap value on first use.
 */
#include "wire/raw_value.h"

#include <nlohmann/json.hpp>
#include <utility>

namespace corvantix::wire {

namespace {
const Json& null_value() {
  static const Json null;
  return null;
}

const Json& empty_object_value() {
  static const Json empty = Json::object();
  return empty;
}
}  // namespace

// The special members are defined here because unique_ptr needs the complete Json type to destroy
// it.
RawValue::RawValue() = default;
RawValue::RawValue(const Json& value) : value_(std::make_unique<Json>(value)) {}
RawValue::RawValue(Json&& value) : value_(std::make_unique<Json>(std::move(value))) {}
RawValue RawValue::empty_object() {
  RawValue value;
  value.empty_object_ = true;
  return value;
}

RawValue::RawValue(const RawValue& other)
    : value_(other.value_ ? std::make_unique<Json>(*other.value_) : nullptr),
      empty_object_(other.empty_object_) {}
// Clearing the flag makes a moved-from empty object read as null.
RawValue::RawValue(RawValue&& other) noexcept
    : value_(std::move(other.value_)), empty_object_(std::exchange(other.empty_object_, false)) {}
RawValue& RawValue::operator=(const RawValue& other) {
  if (this != &other) {
    // The copy is made before the old value is released, so a failed allocation leaves this object
    // unchanged.
    value_ = other.value_ ? std::make_unique<Json>(*other.value_) : nullptr;
    empty_object_ = other.empty_object_;
  }
  return *this;
}
RawValue& RawValue::operator=(RawValue&& other) noexcept {
  if (this != &other) {
    value_ = std::move(other.value_);
    empty_object_ = std::exchange(other.empty_object_, false);
  }
  return *this;
}
RawValue::~RawValue() = default;

const Json& RawValue::get() const {
  if (value_) return *value_;
  return empty_object_ ? empty_object_value() : null_value();
}

// A reference taken earlier from the const get() may be to a shared constant and will not show
// what is written here.
Json& RawValue::get() {
  // A moved-from or default value becomes a real null on first write access, an empty
  // object a real one.
  if (!value_) value_ = std::make_unique<Json>(empty_object_ ? Json::object() : Json());
  return *value_;
}

bool operator==(const RawValue& a, const RawValue& b) { return a.get() == b.get(); }

}  // namespace corvantix::wire
