#pragma once
// The JSON value type by name only. Headers that merely pass values around include
// this; the full library header stays in the .cpp files that look inside values.
#include <nlohmann/json_fwd.hpp>

namespace corvantix::wire {

// Objects keep their keys in insertion order, which is the order records declare.
using Json = nlohmann::ordered_json;

}  // namespace corvantix::wire
