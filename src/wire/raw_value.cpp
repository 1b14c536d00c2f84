#include "wire/raw_value.h"

#include <nlohmann/json.hpp>

namespace corvantix::wire {

namespace {
const Json& null_value() {
  static const Json null;
  return null;
}
}  // namespace

RawValue::RawValue() = default;
RawValue::RawValue(const Json& value) : value_(std::make_unique<Json>(value)) {}
RawValue::RawValue(Json&& value) : value_(std::make_unique<Json>(std::move(value))) {}
RawValue::RawValue(const RawValue& other)
    : value_(other.value_ ? std::make_unique<Json>(*other.value_) : nullptr) {}
RawValue::RawValue(RawValue&& other) noexcept = default;
RawValue& RawValue::operator=(const RawValue& other) {
  if (this != &other) value_ = other.value_ ? std::make_unique<Json>(*other.value_) : nullptr;
  return *this;
}
RawValue& RawValue::operator=(RawValue&& other) noexcept = default;
RawValue::~RawValue() = default;

const Json& RawValue::get() const { return value_ ? *value_ : null_value(); }

Json& RawValue::get() {
  // A moved-from or default value becomes a real null on first write access.
  if (!value_) value_ = std::make_unique<Json>();
  return *value_;
}

bool operator==(const RawValue& a, const RawValue& b) { return a.get() == b.get(); }

}  // namespace corvantix::wire
