#pragma once
// A JSON value carried through a record unchanged (free-form metadata, payloads that
// a later stage interprets). Holds the value behind a pointer so that headers
// declaring records need not see the JSON library.
#include <memory>

#include "wire/json_fwd.h"

namespace corvantix::wire {

class RawValue {
 public:
  RawValue();  // JSON null
  // An empty object, held without an allocation until it is written to: a scan's tens of
  // thousands of items each carry one.
  static RawValue empty_object();
  RawValue(const Json& value);  // NOLINT: implicit on purpose
  RawValue(Json&& value);       // NOLINT
  RawValue(const RawValue& other);
  RawValue(RawValue&& other) noexcept;
  RawValue& operator=(const RawValue& other);
  RawValue& operator=(RawValue&& other) noexcept;
  ~RawValue();

  const Json& get() const;
  Json& get();

  friend bool operator==(const RawValue& a, const RawValue& b);

 private:
  std::unique_ptr<Json> value_;
  bool empty_object_ = false;  // what the value is while there is no value_: {}, else null
};

}  // namespace corvantix::wire
