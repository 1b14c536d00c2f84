/*
 * Backs the typed decoding and encoding templates with ordinary functions that work on a parsed
 * JSON tree. Text decoding parses first, keeping repeated keys, then runs a type-erased decoder
 * over the tree. A decoder that fails writes its message into the shared DecodeError and returns
 * false, and each enclosing level adds one path step on the way out. The path is therefore
 * innermost first until decode_from_text reverses it and looks the place up in the text. Encoding
 * to a tree runs the other way, with encoder events filling a caller's Json in place.
 */
#include "wire/record.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_set>

#include "wire/debug_quoted.h"

namespace corvantix::wire {

namespace {

// What was found, as the type-mismatch message names it.
std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return "null";
    case Json::value_t::boolean:
      return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + format_number(v.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + debug_quoted(v.get_ref<const std::string&>());
    case Json::value_t::array:
    case Json::value_t::binary:
      return "sequence";
    case Json::value_t::object:
      return "map";
  }
  return "null";
}

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(const std::string_view* names, std::size_t count) {
  // Needs at least one name: a count of 0 would yield a bare "one of ", so the unknown-field and
  // unknown-variant failures handle an empty list themselves.
  std::string out;
  if (count == 1) return "`" + std::string(names[0]) + "`";
  if (count == 2) return "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  out = "one of ";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ", ";
    out += "`";
    out += names[i];
    out += "`";
  }
  return out;
}

// Builds a value tree from encoder events.
class TreeSink final : public Sink {
 public:
  explicit TreeSink(Json& root) : root_(root) {}

  void null() override { slot() = nullptr; }
  void boolean(bool value) override { slot() = value; }
  void integer(std::int64_t value) override { slot() = value; }
  void unsigned_integer(std::uint64_t value) override { slot() = value; }
  void number(double value) override { slot() = value; }
  void string(std::string_view value) override { slot() = std::string(value); }
  void begin_array() override { open(Json::array()); }
  void end_array() override { open_.pop_back(); }
  void begin_object() override { open(Json::object()); }
  // Held until the next value arrives; slot() then moves it into the new member, so inside an
  // object each value needs its own key event first.
  void key(std::string_view name) override { key_ = std::string(name); }
  void end_object() override { open_.pop_back(); }
  void value(const Json& value) override { slot() = value; }

 private:
  void open(Json&& empty) {
    // The container is stored in its parent before its address is kept, so children are written
    // straight into the final tree and closing it only drops the pointer.
    Json& target = slot();
    target = std::move(empty);
    open_.push_back(&target);
  }

  // The place of the next value. Only the last child of each open container is ever
  // written, so the pointers held stay valid.
  Json& slot() {
    // With nothing open the value is the top one and replaces whatever the root held.
    if (open_.empty()) return root_;
    Json& parent = *open_.back();
    if (parent.is_array()) {
      auto& items = parent.get_ref<Json::array_t&>();
      items.emplace_back();
      return items.back();
    }
    auto& members = parent.get_ref<Json::object_t&>();
    // Appends without looking the key up, so members stay in event order and a key sent twice
    // becomes two members.
    members.emplace_back(std::move(key_), nullptr);
    return members.back().second;
  }

  Json& root_;
  // Open containers, innermost last; the tree owns them.
  std::vector<Json*> open_;
  std::string key_;
};

}  // namespace

namespace detail {

Kind kind_of(const Json& v) {
  switch (v.type()) {
    case Json::value_t::boolean:
      return Kind::boolean;
    case Json::value_t::number_integer:
      // A signed number can still be non-negative: TreeSink::integer(5) stores one, and it counts
      // as unsigned_integer here, just as a parsed 5 does.
      return v.get<std::int64_t>() < 0 ? Kind::integer : Kind::unsigned_integer;
    case Json::value_t::number_unsigned:
      return Kind::unsigned_integer;
    case Json::value_t::number_float:
      return Kind::floating;
    case Json::value_t::string:
      return Kind::string;
    case Json::value_t::array:
    case Json::value_t::binary:
      return Kind::array;
    case Json::value_t::object:
      return Kind::object;
    default:
      return Kind::null;
  }
}

const std::string& as_string(const Json& v) { return v.get_ref<const std::string&>(); }
std::size_t array_size(const Json& v) { return v.size(); }
// No bounds check: callers keep i below array_size, and test the kind first because get_ref throws
// on another type.
const Json& array_at(const Json& v, std::size_t i) { return v.get_ref<const Json::array_t&>()[i]; }
std::size_t object_size(const Json& v) { return v.size(); }
const std::string& member_key(const Json& v, std::size_t i) {
  // The object is a vector underneath; its own operator[] looks keys up instead.
  return (v.get_ref<const Json::object_t&>().begin() + static_cast<std::ptrdiff_t>(i))->first;
}
const Json& member_value(const Json& v, std::size_t i) {
  return (v.get_ref<const Json::object_t&>().begin() + static_cast<std::ptrdiff_t>(i))->second;
}

bool fail_type(const Json& found, std::string_view expected, DecodeError& err) {
  // An integer 5 where text was wanted gives "invalid type: integer `5`, expected a string".
  err.message = "invalid type: " + describe(found) + ", expected " + std::string(expected);
  return false;
}

bool fail_missing_field(std::string_view key, DecodeError& err) {
  err.message = "missing field `" + std::string(key) + "`";
  return false;
}

bool fail_unknown_field(std::string_view key, const std::string_view* known, std::size_t count,
                        DecodeError& err) {
  err.message =
      "unknown field `" + std::string(key) + "`, " +
      (count == 0 ? std::string("there are no fields") : "expected " + one_of(known, count));
  return false;
}

bool fail_unknown_variant(std::string_view text, const std::string_view* known, std::size_t count,
                          DecodeError& err) {
  err.message =
      "unknown variant `" + std::string(text) + "`, " +
      (count == 0 ? std::string("there are no variants") : "expected " + one_of(known, count));
  return false;
}

bool fail_invalid_length(std::size_t length, std::string_view expected, DecodeError& err) {
  err.message = "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
  return false;
}

bool fail_record_length(std::size_t length, std::string_view record, std::size_t fields,
                        DecodeError& err) {
  return fail_invalid_length(length,
                             "struct " + std::string(record) + " with " + std::to_string(fields) +
                                 (fields == 1 ? " element" : " elements"),
                             err);
}

void push_key(DecodeError& err, std::string_view key) {
  // The step's index stays 0, meaning the first member with this key. That suits a refused unknown
  // field, since decoding stops at the first one.
  PathStep step;
  step.key = std::string(key);
  err.path.push_back(std::move(step));
}

void push_index(DecodeError& err, std::size_t index) {
  PathStep step;
  step.index = index;
  step.is_index = true;
  err.path.push_back(std::move(step));
}

void push_member(DecodeError& err, const Json& object, std::size_t m) {
  const std::string& key = member_key(object, m);
  PathStep step;
  step.key = key;
  // With keys a, b, a and m = 2, one earlier member matches, so the index becomes 1 and the step
  // names the second a.
  for (std::size_t earlier = 0; earlier < m; ++earlier) {
    if (member_key(object, earlier) == key) ++step.index;
  }
  err.path.push_back(std::move(step));
}

bool repeats_earlier_key(const Json& object, std::size_t m) {
  const std::string& key = member_key(object, m);
  for (std::size_t earlier = 0; earlier < m; ++earlier) {
    if (member_key(object, earlier) == key) return true;
  }
  return false;
}

bool fail_repeated_key(std::string_view key, const Json& object, std::size_t m, DecodeError& err) {
  err.message = "duplicate field `" + std::string(key) + "`";
  // The step for this member is added here, so the caller returns at once without adding it again;
  // only the enclosing levels add theirs.
  push_member(err, object, m);
  err.at_key = true;
  return false;
}

// Walks depth first in member order, checking a key before entering its value. For
// {"a":{"b":1,"b":2}} the inner call records b with index 1, the outer one adds a, and the path is
// later reversed to a, b.
bool refuse_repeats_inside(const Json& v, DecodeError& err) {
  switch (kind_of(v)) {
    case Kind::array:
      for (std::size_t i = 0; i < array_size(v); ++i) {
        if (!refuse_repeats_inside(array_at(v, i), err)) {
          push_index(err, i);
          return false;
        }
      }
      return true;
    case Kind::object: {
      // Large objects are checked through a set, small ones by a scan.
      const bool many = object_size(v) > 16;
      // Holds views of keys owned by v, which stays unchanged during the walk. It is used from 17
      // members on; at 16 the scan costs at most 120 comparisons.
      std::unordered_set<std::string_view> keys;
      for (std::size_t m = 0; m < object_size(v); ++m) {
        const std::string& key = member_key(v, m);
        if (many ? !keys.insert(key).second : repeats_earlier_key(v, m)) {
          return fail_repeated_key(key, v, m, err);
        }
        if (!refuse_repeats_inside(member_value(v, m), err)) {
          push_member(err, v, m);
          return false;
        }
      }
      return true;
    }
    default:
      return true;
  }
}

bool decode_bool(const Json& v, bool& out, DecodeError& err) {
  if (!v.is_boolean()) return fail_type(v, "a boolean", err);
  out = v.get<bool>();
  return true;
}

bool decode_string(const Json& v, std::string& out, DecodeError& err) {
  if (!v.is_string()) return fail_type(v, "a string", err);
  out = v.get_ref<const std::string&>();
  return true;
}

bool decode_signed(const Json& v, std::int64_t min, std::int64_t max, std::string_view expected,
                   std::int64_t& out, DecodeError& err) {
  std::int64_t value = 0;
  // Must be tested before is_number_integer, which is also true for unsigned numbers.
  if (v.is_number_unsigned()) {
    std::uint64_t u = v.get<std::uint64_t>();
    // Compared while still unsigned, because a value above the int64 range would turn negative in
    // the cast below. The cast of max requires it to be non-negative. For an i8, 300 is refused
    // here, while -129 is caught by the range check further down.
    if (u > static_cast<std::uint64_t>(max)) {
      err.message =
          "invalid value: integer `" + std::to_string(u) + "`, expected " + std::string(expected);
      return false;
    }
    value = static_cast<std::int64_t>(u);
  } else if (v.is_number_integer()) {
    value = v.get<std::int64_t>();
  } else {
    return fail_type(v, expected, err);
  }
  if (value < min || value > max) {
    err.message =
        "invalid value: integer `" + std::to_string(value) + "`, expected " + std::string(expected);
    return false;
  }
  out = value;
  return true;
}

bool decode_unsigned(const Json& v, std::uint64_t max, std::string_view expected,
                     std::uint64_t& out, DecodeError& err) {
  // A signed number of zero or more is accepted too. The unsigned test comes first, so a value
  // above the int64 range is never read as signed.
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) {
    std::uint64_t value = v.get<std::uint64_t>();
    if (value > max) {
      err.message = "invalid value: integer `" + std::to_string(value) + "`, expected " +
                    std::string(expected);
      return false;
    }
    out = value;
    return true;
  }
  // Only negative integers get here. They are reported as an invalid value rather than an invalid
  // type, since the kind is right and just the range is wrong.
  if (v.is_number_integer()) {
    err.message = "invalid value: integer `" + std::to_string(v.get<std::int64_t>()) +
                  "`, expected " + std::string(expected);
    return false;
  }
  return fail_type(v, expected, err);
}

bool decode_double(const Json& v, std::string_view expected, double& out, DecodeError& err) {
  // Integers are accepted as well; beyond 2^53 they may round, so 9007199254740993 becomes
  // 9007199254740992.
  if (!v.is_number()) return fail_type(v, expected, err);
  out = v.get<double>();
  return true;
}

void copy_json(const Json& from, Json& to) { to = from; }

bool decode_from_text(std::string_view text, DecodeFn fn, void* out, std::string& error) {
  // The declarations judge repeated keys, so the reader keeps them.
  Result<Json> parsed = parse_json(text, RepeatedKeys::keep);
  if (!parsed) {
    // Passed on unchanged, as the reader's message already carries its position.
    error = parsed.error();
    return false;
  }
  DecodeError err;
  // `out` must point to the type `fn` casts to. After a failure it may be partly filled, and
  // decode_text then drops it.
  if (fn(*parsed, out, err)) return true;
  std::reverse(err.path.begin(), err.path.end());
  // The tree keeps no positions, so the same text is walked again along the path. A missing field
  // adds no step of its own and is therefore placed at the end of the record that lacks it.
  TextPosition pos = locate_in_text(text, err.path, err.at_key);
  error = err.message + " at line " + std::to_string(pos.line) + " column " +
          std::to_string(pos.column);
  return false;
}

void encode_to_json(EncodeFn fn, const void* value, Json& out) {
  // The sink only refers to `out`, so the result is complete as soon as `fn` returns; `value` must
  // point to the type `fn` expects.
  TreeSink sink(out);
  fn(value, sink);
}

}  // namespace detail

}  // namespace corvantix::wire
