#pragma once
// Declarations that tie plain records to JSON. One declaration per record drives both
// directions: decoding (from an object, or from an array of all values in declared
// order) and encoding (an object with the keys in declared order).
//
//   struct Entry { std::string kind; std::optional<std::string> title; bool read = false; };
//   template <> struct corvantix::wire::Record<Entry> {
//     static constexpr std::string_view name = "Entry";
//     static constexpr auto fields = std::make_tuple(
//         field("kind", &Entry::kind),          // required
//         field("title", &Entry::title),        // std::optional member: absent or null allowed
//         defaulted_field("read", &Entry::read) // absent keeps the member's initial value
//     );
//     static constexpr bool deny_unknown_fields = false;  // may be left out
//     static constexpr bool refuse_repeated_keys = false;  // may be left out
//   };
//
// Repeated keys are judged by the declarations: a member given twice in one object is
// refused ("duplicate field `key`"), an unknown key is skipped however often it comes
// (unless the record sets refuse_repeated_keys), a map keeps the later entry, and a
// RawValue or Json, which has no declaration, refuses every repeat inside it.
//
//   Result<Entry> e = wire::decode_text<Entry>(text);   // failures carry line and column
//   std::string out = wire::encode(*e);                  // {"kind":...,"title":null,"read":false}
//
// Values are handled through out-of-line helpers so that this header never needs the
// JSON library itself; the types supported are bool, every integer width, float,
// double, std::string, std::optional, std::vector, std::map<std::string, T>, records,
// enums declared through Enum<E>, RawValue and Json. Other types get a Codec<T>
// specialization of their own (decode and encode, see the ones below).
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/result.h"
#include "wire/json_fwd.h"
#include "wire/raw_value.h"
#include "wire/reader.h"
#include "wire/writer.h"

namespace corvantix::wire {

// Why a value could not be decoded, and where: the path leads from the top value to
// the offending one (filled innermost first while the decoders return).
struct DecodeError {
  std::string message;
  std::vector<PathStep> path;
  bool at_key = false;  // the failure is the last key itself, not its value
};

// How decoding treats a key that is not there.
enum class Presence : unsigned char {
  required,   // "missing field `key`"
  optional,   // absent or null: the std::optional member is empty
  defaulted,  // absent: the member keeps the value the record starts with
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
inline constexpr bool is_optional_v = is_optional<T>::value;

template <class C, class M>
struct Field {
  std::string_view key;
  M C::*member;
  Presence presence;
  bool omit_when_absent = false;

  // Encoding leaves the key out while the optional member is empty (instead of null).
  constexpr Field skip_if_absent() const {
    static_assert(is_optional_v<M>, "only an optional member can be left out");
    Field copy = *this;
    copy.omit_when_absent = true;
    return copy;
  }
};

// Required, unless the member is a std::optional: then absent or null means empty.
template <class C, class M>
constexpr Field<C, M> field(std::string_view key, M C::*member) {
  return {key, member, is_optional_v<M> ? Presence::optional : Presence::required};
}

template <class C, class M>
constexpr Field<C, M> optional_field(std::string_view key, M C::*member) {
  static_assert(is_optional_v<M>, "an optional field needs a std::optional member");
  return {key, member, Presence::optional};
}

template <class C, class M>
constexpr Field<C, M> defaulted_field(std::string_view key, M C::*member) {
  return {key, member, Presence::defaulted};
}

// Specialized once per record type (see the top of this file).
template <class T>
struct Record;

template <class E>
struct EnumName {
  E value;
  std::string_view text;
};

// Specialized once per enum written as text:
//   template <> struct corvantix::wire::Enum<Level> {
//     static constexpr std::string_view name = "Level";
//     static constexpr EnumName<Level> values[] = {{Level::off, "off"}, {Level::all, "all"}};
//   };
template <class E>
struct Enum;

// decode(const Json&, T&, DecodeError&) -> bool and encode(const T&, Sink&).
template <class T>
struct Codec;

template <class T>
concept DeclaredRecord = requires {
  Record<T>::name;
  Record<T>::fields;
};

template <class T>
concept DeclaredEnum = std::is_enum_v<T> && requires {
  Enum<T>::name;
  Enum<T>::values;
};

namespace detail {

enum class Kind : unsigned char {
  null,
  boolean,
  integer,           // negative integer
  unsigned_integer,  // non-negative integer
  floating,
  string,
  array,
  object,
};

Kind kind_of(const Json& v);
const std::string& as_string(const Json& v);
std::size_t array_size(const Json& v);
const Json& array_at(const Json& v, std::size_t i);
std::size_t object_size(const Json& v);
const std::string& member_key(const Json& v, std::size_t i);
const Json& member_value(const Json& v, std::size_t i);

// Each sets the message and returns false.
bool fail_type(const Json& found, std::string_view expected, DecodeError& err);
bool fail_missing_field(std::string_view key, DecodeError& err);
bool fail_unknown_field(std::string_view key, const std::string_view* known, std::size_t count,
                        DecodeError& err);
bool fail_unknown_variant(std::string_view text, const std::string_view* known, std::size_t count,
                          DecodeError& err);
bool fail_invalid_length(std::size_t length, std::string_view expected, DecodeError& err);
bool fail_record_length(std::size_t length, std::string_view record, std::size_t fields,
                        DecodeError& err);
void push_key(DecodeError& err, std::string_view key);
void push_index(DecodeError& err, std::size_t index);
// The key of member `m` of `object`, counting the members before it with that key, so
// a failure in a repeat is placed at the repeat.
void push_member(DecodeError& err, const Json& object, std::size_t m);
// Whether member `m` of `object` repeats a key of an earlier member.
bool repeats_earlier_key(const Json& object, std::size_t m);
// A "duplicate field" failure at the key of member `m`, named `key`.
bool fail_repeated_key(std::string_view key, const Json& object, std::size_t m, DecodeError& err);
// Refuses the first repeated key anywhere inside a generic value.
bool refuse_repeats_inside(const Json& v, DecodeError& err);

bool decode_bool(const Json& v, bool& out, DecodeError& err);
bool decode_string(const Json& v, std::string& out, DecodeError& err);
bool decode_signed(const Json& v, std::int64_t min, std::int64_t max, std::string_view expected,
                   std::int64_t& out, DecodeError& err);
bool decode_unsigned(const Json& v, std::uint64_t max, std::string_view expected,
                     std::uint64_t& out, DecodeError& err);
bool decode_double(const Json& v, std::string_view expected, double& out, DecodeError& err);
void copy_json(const Json& from, Json& to);

using DecodeFn = bool (*)(const Json&, void*, DecodeError&);
using EncodeFn = void (*)(const void*, Sink&);
// Parses `text` and decodes it into `out`; a failure gets " at line L column C".
bool decode_from_text(std::string_view text, DecodeFn fn, void* out, std::string& error);
void encode_to_json(EncodeFn fn, const void* value, Json& out);

template <class T>
inline constexpr bool is_plain_integer_v =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
    !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
    !std::is_same_v<T, char32_t>;

template <class T>
constexpr std::string_view integer_name() {
  constexpr bool s = std::is_signed_v<T>;
  switch (sizeof(T)) {
    case 1:
      return s ? "i8" : "u8";
    case 2:
      return s ? "i16" : "u16";
    case 4:
      return s ? "i32" : "u32";
    default:
      return s ? "i64" : "u64";
  }
}

template <class T>
constexpr std::size_t field_count =
    std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;

template <class T>
constexpr bool denies_unknown() {
  if constexpr (requires { Record<T>::deny_unknown_fields; }) {
    return Record<T>::deny_unknown_fields;
  } else {
    return false;
  }
}

template <class T>
constexpr bool refuses_repeated_keys() {
  if constexpr (requires { Record<T>::refuse_repeated_keys; }) {
    return Record<T>::refuse_repeated_keys;
  } else {
    return false;
  }
}

template <class T, std::size_t... I>
std::array<std::string_view, sizeof...(I)> field_keys(std::index_sequence<I...>) {
  return {std::get<I>(Record<T>::fields).key...};
}

template <class T, class C, class M>
bool decode_member(const Field<C, M>& f, const Json& v, T& out, DecodeError& err) {
  return Codec<M>::decode(v, out.*(f.member), err);
}

template <class T, class C, class M>
bool finish_missing(const Field<C, M>& f, T& out, DecodeError& err) {
  switch (f.presence) {
    case Presence::required:
      return fail_missing_field(f.key, err);
    case Presence::optional:
      if constexpr (is_optional_v<M>) (out.*(f.member)).reset();
      return true;
    case Presence::defaulted:
      return true;
  }
  return true;
}

template <class T, std::size_t... I>
bool decode_record_object(const Json& v, T& out, DecodeError& err, std::index_sequence<I...>) {
  constexpr auto& fs = Record<T>::fields;
  constexpr std::size_t n = sizeof...(I);
  std::array<bool, n> seen{};
  const std::size_t members = object_size(v);
  for (std::size_t m = 0; m < members; ++m) {
    const std::string& key = member_key(v, m);
    std::size_t hit = n;
    (void)((std::get<I>(fs).key == key ? (hit = I, true) : false) || ...);
    if ((hit < n && seen[hit]) || (refuses_repeated_keys<T>() && repeats_earlier_key(v, m))) {
      return fail_repeated_key(key, v, m, err);
    }
    bool ok = true;
    (void)((I == hit ? (ok = decode_member(std::get<I>(fs), member_value(v, m), out, err), true)
                     : false) ||
           ...);
    if (hit == n) {
      if constexpr (denies_unknown<T>()) {
        const auto keys = field_keys<T>(std::index_sequence<I...>{});
        fail_unknown_field(key, keys.data(), keys.size(), err);
        push_key(err, key);
        err.at_key = true;
        return false;
      }
      continue;
    }
    if (!ok) {
      push_member(err, v, m);
      return false;
    }
    seen[hit] = true;
  }
  return ((seen[I] || finish_missing(std::get<I>(fs), out, err)) && ...);
}

template <class T, class C, class M>
bool decode_element(const Field<C, M>& f, const Json& v, std::size_t i, T& out, DecodeError& err) {
  const std::size_t length = array_size(v);
  if (i < length) {
    if (decode_member(f, array_at(v, i), out, err)) return true;
    push_index(err, i);
    return false;
  }
  if (f.presence == Presence::defaulted) return true;
  return fail_record_length(length, Record<T>::name, field_count<T>, err);
}

template <class T, std::size_t... I>
bool decode_record_array(const Json& v, T& out, DecodeError& err, std::index_sequence<I...>) {
  constexpr auto& fs = Record<T>::fields;
  if (!(decode_element(std::get<I>(fs), v, I, out, err) && ...)) return false;
  const std::size_t length = array_size(v);
  if (length > sizeof...(I)) return fail_invalid_length(length, "fewer elements in array", err);
  return true;
}

template <class T, class C, class M>
void encode_member(const Field<C, M>& f, const T& value, Sink& sink) {
  const M& member = value.*(f.member);
  if constexpr (is_optional_v<M>) {
    if (f.omit_when_absent && !member.has_value()) return;
  }
  sink.key(f.key);
  Codec<M>::encode(member, sink);
}

}  // namespace detail

template <>
struct Codec<bool> {
  static bool decode(const Json& v, bool& out, DecodeError& err) {
    return detail::decode_bool(v, out, err);
  }
  static void encode(bool v, Sink& sink) { sink.boolean(v); }
};

template <>
struct Codec<std::string> {
  static bool decode(const Json& v, std::string& out, DecodeError& err) {
    return detail::decode_string(v, out, err);
  }
  static void encode(const std::string& v, Sink& sink) { sink.string(v); }
};

template <class T>
requires detail::is_plain_integer_v<T>
struct Codec<T> {
  static bool decode(const Json& v, T& out, DecodeError& err) {
    if constexpr (std::is_signed_v<T>) {
      std::int64_t wide = 0;
      if (!detail::decode_signed(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                                 detail::integer_name<T>(), wide, err)) {
        return false;
      }
      out = static_cast<T>(wide);
    } else {
      std::uint64_t wide = 0;
      if (!detail::decode_unsigned(v, std::numeric_limits<T>::max(), detail::integer_name<T>(),
                                   wide, err)) {
        return false;
      }
      out = static_cast<T>(wide);
    }
    return true;
  }
  static void encode(T v, Sink& sink) {
    if constexpr (std::is_signed_v<T>) {
      sink.integer(v);
    } else {
      sink.unsigned_integer(v);
    }
  }
};

template <class T>
requires std::is_floating_point_v<T>
struct Codec<T> {
  static bool decode(const Json& v, T& out, DecodeError& err) {
    double wide = 0;
    if (!detail::decode_double(v, sizeof(T) == 4 ? "f32" : "f64", wide, err)) return false;
    out = static_cast<T>(wide);
    return true;
  }
  static void encode(T v, Sink& sink) { sink.number(static_cast<double>(v)); }
};

// Null: the answer of operations with nothing to return.
template <>
struct Codec<std::nullptr_t> {
  static bool decode(const Json& v, std::nullptr_t&, DecodeError& err) {
    return detail::kind_of(v) == detail::Kind::null || detail::fail_type(v, "unit", err);
  }
  static void encode(std::nullptr_t, Sink& sink) { sink.null(); }
};

template <class T>
struct Codec<std::optional<T>> {
  static bool decode(const Json& v, std::optional<T>& out, DecodeError& err) {
    if (detail::kind_of(v) == detail::Kind::null) {
      out.reset();
      return true;
    }
    out.emplace();
    return Codec<T>::decode(v, *out, err);
  }
  static void encode(const std::optional<T>& v, Sink& sink) {
    if (v) {
      Codec<T>::encode(*v, sink);
    } else {
      sink.null();
    }
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static bool decode(const Json& v, std::vector<T>& out, DecodeError& err) {
    if (detail::kind_of(v) != detail::Kind::array) return detail::fail_type(v, "a sequence", err);
    const std::size_t n = detail::array_size(v);
    out.clear();
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      out.emplace_back();
      if (!Codec<T>::decode(detail::array_at(v, i), out.back(), err)) {
        detail::push_index(err, i);
        return false;
      }
    }
    return true;
  }
  static void encode(const std::vector<T>& v, Sink& sink) {
    sink.begin_array();
    for (const T& item : v) Codec<T>::encode(item, sink);
    sink.end_array();
  }
};

// Keys come out in byte order, which is what the map keeps. A key given twice keeps
// the later entry, read afresh.
template <class T>
struct Codec<std::map<std::string, T>> {
  static bool decode(const Json& v, std::map<std::string, T>& out, DecodeError& err) {
    if (detail::kind_of(v) != detail::Kind::object) return detail::fail_type(v, "a map", err);
    out.clear();
    const std::size_t n = detail::object_size(v);
    for (std::size_t i = 0; i < n; ++i) {
      T item{};
      if (!Codec<T>::decode(detail::member_value(v, i), item, err)) {
        detail::push_member(err, v, i);
        return false;
      }
      out.insert_or_assign(detail::member_key(v, i), std::move(item));
    }
    return true;
  }
  static void encode(const std::map<std::string, T>& v, Sink& sink) {
    sink.begin_object();
    for (const auto& [key, item] : v) {
      sink.key(key);
      Codec<T>::encode(item, sink);
    }
    sink.end_object();
  }
};

template <>
struct Codec<RawValue> {
  static bool decode(const Json& v, RawValue& out, DecodeError& err) {
    if (!detail::refuse_repeats_inside(v, err)) return false;
    detail::copy_json(v, out.get());
    return true;
  }
  static void encode(const RawValue& v, Sink& sink) { sink.value(v.get()); }
};

template <>
struct Codec<Json> {
  static bool decode(const Json& v, Json& out, DecodeError& err) {
    if (!detail::refuse_repeats_inside(v, err)) return false;
    detail::copy_json(v, out);
    return true;
  }
  static void encode(const Json& v, Sink& sink) { sink.value(v); }
};

template <DeclaredRecord T>
struct Codec<T> {
  static bool decode(const Json& v, T& out, DecodeError& err) {
    constexpr auto indices = std::make_index_sequence<detail::field_count<T>>{};
    switch (detail::kind_of(v)) {
      case detail::Kind::object:
        return detail::decode_record_object(v, out, err, indices);
      case detail::Kind::array:
        return detail::decode_record_array(v, out, err, indices);
      default:
        return detail::fail_type(v, "struct " + std::string(Record<T>::name), err);
    }
  }
  static void encode(const T& v, Sink& sink) {
    sink.begin_object();
    std::apply([&](const auto&... f) { (detail::encode_member(f, v, sink), ...); },
               Record<T>::fields);
    sink.end_object();
  }
};

template <DeclaredEnum E>
std::string_view enum_text(E value) {
  for (const auto& entry : Enum<E>::values) {
    if (entry.value == value) return entry.text;
  }
  return {};
}

template <DeclaredEnum E>
std::optional<E> enum_from_text(std::string_view text) {
  for (const auto& entry : Enum<E>::values) {
    if (entry.text == text) return entry.value;
  }
  return std::nullopt;
}

template <DeclaredEnum E>
struct Codec<E> {
  static bool decode(const Json& v, E& out, DecodeError& err) {
    if (detail::kind_of(v) != detail::Kind::string) {
      return detail::fail_type(v, "string or map", err);
    }
    const std::string& text = detail::as_string(v);
    if (auto found = enum_from_text<E>(text)) {
      out = *found;
      return true;
    }
    constexpr std::size_t n = std::size(Enum<E>::values);
    std::array<std::string_view, n> names{};
    for (std::size_t i = 0; i < n; ++i) names[i] = Enum<E>::values[i].text;
    return detail::fail_unknown_variant(text, names.data(), n, err);
  }
  static void encode(E v, Sink& sink) {
    std::string_view text = enum_text(v);
    if (text.data() == nullptr) {
      sink.null();
    } else {
      sink.string(text);
    }
  }
};

// Decodes a value already read; messages carry no position.
template <class T>
Result<T> decode(const Json& value) {
  T out{};
  DecodeError err;
  if (!Codec<T>::decode(value, out, err)) return make_error(std::move(err.message));
  return out;
}

// Reads and decodes one JSON text; every failure ends in " at line L column C".
template <class T>
Result<T> decode_text(std::string_view text) {
  T out{};
  std::string error;
  auto fn = [](const Json& v, void* target, DecodeError& err) {
    return Codec<T>::decode(v, *static_cast<T*>(target), err);
  };
  if (!detail::decode_from_text(text, fn, &out, error)) return make_error(std::move(error));
  return out;
}

// Compact JSON text: no spaces, no line breaks.
template <class T>
std::string encode(const T& value) {
  TextWriter writer(false);
  Codec<T>::encode(value, writer);
  return writer.take();
}

// Indented by two spaces, one member or element per line.
template <class T>
std::string encode_pretty(const T& value) {
  TextWriter writer(true);
  Codec<T>::encode(value, writer);
  return writer.take();
}

// The same value as a tree, for callers that go on editing it.
template <class T>
void encode_value(const T& value, Json& out) {
  auto fn = [](const void* v, Sink& sink) { Codec<T>::encode(*static_cast<const T*>(v), sink); };
  detail::encode_to_json(fn, &value, out);
}

}  // namespace corvantix::wire
