/*
 * Checks how JSON text turns into C++ structs and back, using small record types whose key tables
 * are declared here. Sample is the central type: decode_text builds it from object or array text,
 * encode writes it out, and the round-trip test joins the two. Strict, Sparse and Guarded each
 * switch on one policy. Refusals are compared as whole strings with line and column, so a change
 * of wording or position shows up here. The specialisations stand between two unnamed namespaces
 * because a template must be specialised in a namespace that encloses it, before its first use.
 */
#include "wire/record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "wire/json.h"

namespace wire = corvantix::wire;

namespace {

enum class Level { off, safe, all };

// Nested inside Sample's items, so its errors show that a fault in an inner object is placed by
// its position in the whole text.
struct Inner {
  std::string path;
  std::optional<std::string> group;
  bool operator==(const Inner&) const = default;
};

// Holds a member for each kind of table entry the tests need: required, optional, nested list,
// defaulted, enum, map and free-form. Adding or removing one means changing the table below, the
// array texts and the count 9 in the length message.
struct Sample {
  std::string name;
  std::uint32_t count = 0;
  std::optional<std::int64_t> offset;
  std::vector<Inner> items;
  // The initial values of enabled, level and ratio differ from false, Level::off and 0.0, so a
  // test can tell an untouched default from a zeroed member.
  bool enabled = true;
  Level level = Level::safe;
  std::map<std::string, std::uint64_t> sizes;
  wire::RawValue meta;
  double ratio = 0.5;
  // Equality reaches into items and meta, so the round trip can compare the whole record in one
  // step.
  bool operator==(const Sample&) const = default;
};

// Here a key that the table does not list is an error even when it comes once; Guarded would
// accept it.
struct Strict {
  std::string id;
};

struct Sparse {
  std::string id;
  std::optional<std::string> note;
  std::optional<std::string> always;
};

struct Guarded {
  std::string id;
};

}  // namespace

template <>
struct corvantix::wire::Enum<Level> {
  static constexpr std::string_view name = "Level";
  // The texts serve both directions, encoding and decoding. Their order is also the order of the
  // list in the message for an unknown variant: `off`, `safe`, `all`.
  static constexpr EnumName<Level> values[] = {
      {Level::off, "off"}, {Level::safe, "safe"}, {Level::all, "all"}};
};

template <>
struct corvantix::wire::Record<Inner> {
  static constexpr std::string_view name = "Inner";
  static constexpr auto fields =
      std::make_tuple(field("path", &Inner::path), optional_field("group", &Inner::group));
};

template <>
struct corvantix::wire::Record<Sample> {
  static constexpr std::string_view name = "Sample";
  // Order matters twice: encoding writes the keys in this order, and an array is read by it, so
  // the third element is offset. A plain field is required unless its type is std::optional, as
  // with offset. A defaulted one keeps the member's initial value when its key is absent, but an
  // explicit null must still fit the type, so "enabled":null is refused.
  static constexpr auto fields = std::make_tuple(
      field("name", &Sample::name), field("count", &Sample::count),
      field("offset", &Sample::offset), field("items", &Sample::items),
      defaulted_field("enabled", &Sample::enabled), defaulted_field("level", &Sample::level),
      defaulted_field("sizes", &Sample::sizes), defaulted_field("meta", &Sample::meta),
      defaulted_field("ratio", &Sample::ratio));
};

template <>
struct corvantix::wire::Record<Strict> {
  static constexpr std::string_view name = "Strict";
  static constexpr auto fields = std::make_tuple(field("id", &Strict::id));
  static constexpr bool deny_unknown_fields = true;
};

template <>
struct corvantix::wire::Record<Sparse> {
  static constexpr std::string_view name = "Sparse";
  // skip_if_absent acts only on the entry it is called on. The entry for always has the same type
  // but no such mark, so it is written as null when empty.
  static constexpr auto fields =
      std::make_tuple(field("id", &Sparse::id), field("note", &Sparse::note).skip_if_absent(),
                      field("always", &Sparse::always));
};

template <>
struct corvantix::wire::Record<Guarded> {
  static constexpr std::string_view name = "Guarded";
  static constexpr auto fields = std::make_tuple(field("id", &Guarded::id));
  // Widens the repeat check to keys the table does not list. Without it, as in Sample, unknown
  // keys may recur.
  static constexpr bool refuse_repeated_keys = true;
};

namespace {

struct BadRecord {
  std::string text;
  std::string message;
  // GoogleTest finds this by argument-dependent lookup and prints the JSON text of a failing case
  // instead of the raw bytes of the struct.
  friend void PrintTo(const BadRecord& c, std::ostream* os) { *os << c.text; }
};

class WireRecordRefuses : public ::testing::TestWithParam<BadRecord> {};

TEST_P(WireRecordRefuses, WithTheReadersDescription) {
  auto decoded = wire::decode_text<Sample>(GetParam().text);
  // The assertion ends the case if the text was accepted, so error() is not asked of a successful
  // result.
  ASSERT_FALSE(decoded.ok()) << GetParam().text;
  EXPECT_EQ(decoded.error(), GetParam().message);
}

// Columns count from 1 and, in these cases, name the last character of the part at fault. In the
// first text the second name key fills columns 23 to 28, so 28 is reported. An absent key or a
// wrong array length is known only at the end, so those point at the closing brace or bracket. The
// exponent alone makes 1e3 a floating point number, which is refused although its value is whole.
INSTANTIATE_TEST_SUITE_P(
    Wire, WireRecordRefuses,
    ::testing::Values(
        BadRecord{R"({"name":"a","count":1,"name":"b"})",
                  "duplicate field `name` at line 1 column 28"},
        BadRecord{R"({"name":5,"count":1,"items":[]})",
                  "invalid type: integer `5`, expected a string at line 1 column 9"},
        BadRecord{R"({"name":null,"count":1,"items":[]})",
                  "invalid type: null, expected a string at line 1 column 12"},
        BadRecord{R"({"name":"a","count":-1,"items":[]})",
                  "invalid value: integer `-1`, expected u32 at line 1 column 22"},
        BadRecord{R"({"name":"a","count":1.5,"items":[]})",
                  "invalid type: floating point `1.5`, expected u32 at line 1 column 23"},
        BadRecord{R"({"name":"a","count":1e3,"items":[]})",
                  "invalid type: floating point `1000.0`, expected u32 at line 1 column 23"},
        BadRecord{R"({"name":"a","count":4294967296,"items":[]})",
                  "invalid value: integer `4294967296`, expected u32 at line 1 column 30"},
        BadRecord{R"({"name":"a","count":"7","items":[]})",
                  "invalid type: string \"7\", expected u32 at line 1 column 23"},
        BadRecord{R"({"name":"a","items":[]})", "missing field `count` at line 1 column 23"},
        BadRecord{"{\n  \"count\": 1,\n  \"items\": []\n}",
                  "missing field `name` at line 4 column 1"},
        BadRecord{R"({"name":"a","count":1,"items":[],"level":"most"})",
                  "unknown variant `most`, expected one of `off`, `safe`, `all` at line 1 "
                  "column 47"},
        BadRecord{R"({"name":"a","count":1,"items":[],"level":3})",
                  "invalid type: integer `3`, expected string or map at line 1 column 42"},
        BadRecord{R"({"name":"a","count":1,"items":[{"path":"x"},{"group":"g"}]})",
                  "missing field `path` at line 1 column 57"},
        BadRecord{R"({"name":"a","count":1,"items":[{"path":"x"},{"path":"y","group":7}]})",
                  "invalid type: integer `7`, expected a string at line 1 column 65"},
        BadRecord{R"({"name":"a","count":1,"items":{}})",
                  "invalid type: map, expected a sequence at line 1 column 32"},
        BadRecord{R"({"name":"a","count":1,"items":[],"enabled":null})",
                  "invalid type: null, expected a boolean at line 1 column 47"},
        BadRecord{R"({"name":"a","count":1,"items":[],"sizes":{"x":-3}})",
                  "invalid value: integer `-3`, expected u64 at line 1 column 48"},
        BadRecord{R"("text")",
                  "invalid type: string \"text\", expected struct Sample at line 1 column 6"},
        BadRecord{R"(["a"])",
                  "invalid length 1, expected struct Sample with 9 elements at line 1 column 5"},
        BadRecord{R"(["a",1,null,[],true,"off",{},null,0.5,"extra"])",
                  "invalid length 10, expected fewer elements in array at line 1 column 46"},
        BadRecord{R"(["a",1,null,[["p",1]]])",
                  "invalid type: integer `1`, expected a string at line 1 column 19"},
        BadRecord{R"({"name":"a\"b\n","count":true,"items":[]})",
                  "invalid type: boolean `true`, expected u32 at line 1 column 29"},
        // Repeats: a member of a nested record given twice is placed at the repeat.
        BadRecord{R"({"name":"a","count":1,"items":[{"path":"p","path":"q"}]})",
                  "duplicate field `path` at line 1 column 49"},
        // A map reads every entry, and a fault in the later of two is placed there.
        BadRecord{R"({"name":"a","count":1,"items":[],"sizes":{"x":1,"x":-3}})",
                  "invalid value: integer `-3`, expected u64 at line 1 column 54"},
        // A free-form value has no declaration to judge a repeat, so it refuses it.
        BadRecord{R"({"name":"a","count":1,"items":[],"meta":{"k":[{"q":1,"q":2}]}})",
                  "duplicate field `q` at line 1 column 56"}));

// The unknown key arrives as a number, an object and null, so skipping has to step over values of
// different shapes. Under sizes, b is 1 and then 3, and 3 remains.
TEST(WireRecord, RepeatedKeysAreJudgedByTheDeclarations) {
  // Unknown keys are skipped however often they come; a map keeps the later entry.
  auto decoded =
      wire::decode_text<Sample>(R"({"extra":1,"name":"a","extra":{"x":[1]},"count":1,"items":[],)"
                                R"("sizes":{"b":1,"a":2,"b":3},"extra":null})");
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded->name, "a");
  EXPECT_EQ(decoded->sizes, (std::map<std::string, std::uint64_t>{{"a", 2}, {"b", 3}}));

  // A record that refuses repeats refuses an unknown key given twice as well.
  EXPECT_TRUE(wire::decode_text<Guarded>(R"({"id":"x","other":1})").ok());
  auto guarded = wire::decode_text<Guarded>(R"({"id":"x","other":1,"other":2})");
  ASSERT_FALSE(guarded.ok());
  // The second key fills columns 21 to 27, so the report points at the repeat, not at the first
  // key or at the value.
  EXPECT_EQ(guarded.error(), "duplicate field `other` at line 1 column 27");
}

// An integer literal is accepted for the double ratio, an explicit null gives an empty group, and
// the nested value under extra is stepped over without disturbing the keys after it.
TEST(WireRecord, DecodesAnObjectIgnoringUnknownKeys) {
  auto decoded = wire::decode_text<Sample>(R"({
    "extra": {"deep": [1, 2, {"x": null}]},
    "name": "disk",
    "count": 7,
    "offset": -12,
    "items": [{"path": "C:\\Temp", "group": null}, {"path": "D:\\", "group": "g"}],
    "level": "all",
    "sizes": {"b": 2, "a": 1},
    "meta": {"k": [1, "two"]},
    "ratio": 2
  })");
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded->name, "disk");
  EXPECT_EQ(decoded->count, 7u);
  EXPECT_EQ(decoded->offset, -12);
  ASSERT_EQ(decoded->items.size(), 2u);
  EXPECT_EQ(decoded->items[0], (Inner{"C:\\Temp", std::nullopt}));
  EXPECT_EQ(decoded->items[1], (Inner{"D:\\", "g"}));
  EXPECT_TRUE(decoded->enabled);  // absent: the record's own initial value
  EXPECT_EQ(decoded->level, Level::all);
  EXPECT_EQ(decoded->sizes, (std::map<std::string, std::uint64_t>{{"a", 1}, {"b", 2}}));
  // The free-form value comes back in compact form: the input's spaces are gone, while its
  // structure and mixed element types stay.
  EXPECT_EQ(wire::dump(decoded->meta.get()), R"({"k":[1,"two"]})");
  EXPECT_EQ(decoded->ratio, 2.0);
}

// An absent offset and an explicit null end in the same state, so a decoded record cannot tell
// which of the two was sent.
TEST(WireRecord, OptionalMayBeAbsentOrNullDefaultedMayBeAbsent) {
  auto absent = wire::decode_text<Sample>(R"({"name":"a","count":0,"items":[]})");
  auto null = wire::decode_text<Sample>(R"({"name":"a","count":0,"items":[],"offset":null})");
  ASSERT_TRUE(absent.ok()) << absent.error();
  ASSERT_TRUE(null.ok()) << null.error();
  EXPECT_EQ(absent->offset, std::nullopt);
  EXPECT_EQ(null->offset, std::nullopt);
  EXPECT_EQ(absent->level, Level::safe);
  EXPECT_EQ(absent->ratio, 0.5);
  EXPECT_TRUE(absent->meta.get().is_null());
}

// Elements are matched to the table by position, so offset needs a null to hold its place. Nested
// records choose their form one by one: the first item is an array, the second an object without
// group.
TEST(WireRecord, DecodesAnArrayOfValuesInKeyOrder) {
  auto full = wire::decode_text<Sample>(
      R"(["a", 7, null, [["p", null], {"path": "q"}], false, "off", {"x": 1}, [true], 0.25])");
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(full->name, "a");
  EXPECT_EQ(full->count, 7u);
  EXPECT_EQ(full->offset, std::nullopt);
  EXPECT_EQ(full->items, (std::vector<Inner>{{"p", std::nullopt}, {"q", std::nullopt}}));
  EXPECT_FALSE(full->enabled);
  EXPECT_EQ(full->level, Level::off);
  EXPECT_EQ(full->sizes.at("x"), 1u);
  EXPECT_EQ(wire::dump(full->meta.get()), "[true]");
  EXPECT_EQ(full->ratio, 0.25);

  // Defaulted values at the end may be left out.
  auto short_form = wire::decode_text<Sample>(R"(["a", 7, 3, []])");
  // Four elements reach as far as items, the last member that is not defaulted, so nothing
  // required is left out.
  ASSERT_TRUE(short_form.ok()) << short_form.error();
  EXPECT_EQ(short_form->offset, 3);
  EXPECT_TRUE(short_form->enabled);
}

TEST(WireRecord, DenyUnknownNamesTheKey) {
  auto decoded = wire::decode_text<Strict>(R"({"id":"x","other":1})");
  ASSERT_FALSE(decoded.ok());
  EXPECT_EQ(decoded.error(), "unknown field `other`, expected `id` at line 1 column 17");
}

// Every width and sign refuses what it cannot hold and accepts its limits.
template <class T>
std::string decode_number(const std::string& text) {
  // Decoding goes through a parsed tree instead of straight from text, so these messages carry no
  // line or column. The prefix keeps a parse failure apart from a decode error.
  auto value = wire::parse_json(text);
  if (!value) return "parse: " + value.error();
  auto decoded = wire::decode<T>(*value);
  return decoded.ok() ? "ok" : decoded.error();
}

TEST(WireRecord, IntegerWidthsAndSigns) {
  struct Case {
    std::string got;
    std::string want;
  };
  // Integers are tried at or next to the limits of their type: 255 fits u8, 256 does not. One past
  // the u64 maximum is already parsed as floating point, so that error is about type, not value.
  // The same goes for -0, whose sign an integer could not keep.
  const Case cases[] = {
      {decode_number<std::uint8_t>("255"), "ok"},
      {decode_number<std::uint8_t>("256"), "invalid value: integer `256`, expected u8"},
      {decode_number<std::int8_t>("-128"), "ok"},
      {decode_number<std::int8_t>("-129"), "invalid value: integer `-129`, expected i8"},
      {decode_number<std::uint16_t>("65535"), "ok"},
      {decode_number<std::uint16_t>("-1"), "invalid value: integer `-1`, expected u16"},
      {decode_number<std::int16_t>("32768"), "invalid value: integer `32768`, expected i16"},
      {decode_number<std::uint32_t>("4294967295"), "ok"},
      {decode_number<std::int32_t>("-2147483649"),
       "invalid value: integer `-2147483649`, expected i32"},
      {decode_number<std::int32_t>("2147483647"), "ok"},
      {decode_number<std::int64_t>("-9223372036854775808"), "ok"},
      {decode_number<std::int64_t>("9223372036854775808"),
       "invalid value: integer `9223372036854775808`, expected i64"},
      {decode_number<std::uint64_t>("18446744073709551615"), "ok"},
      {decode_number<std::uint64_t>("18446744073709551616"),
       "invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {decode_number<std::uint64_t>("-0"), "invalid type: floating point `-0.0`, expected u64"},
      {decode_number<std::uint64_t>("\"5\""), "invalid type: string \"5\", expected u64"},
      {decode_number<std::int64_t>("[]"), "invalid type: sequence, expected i64"},
      {decode_number<double>("3"), "ok"},
      {decode_number<double>("\"3\""), "invalid type: string \"3\", expected f64"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  // The table shows only that decoding succeeded, so two of the extremes are also compared by
  // value.
  EXPECT_EQ(*wire::decode<std::int8_t>(*wire::parse_json("-128")), -128);
  EXPECT_EQ(*wire::decode<std::uint64_t>(*wire::parse_json("18446744073709551615")), UINT64_MAX);
}

// Makes ordering and escaping visible: a quote in name, a backslash in a path and keys that are
// not in sorted order. The members offset and enabled keep their initial values. The expected text
// of the compact encoding test depends on these exact contents.
Sample sample() {
  Sample s;
  s.name = "x\"y";
  s.count = 3;
  s.items = {{"C:\\a", std::nullopt}, {"b", "grp"}};
  s.level = Level::all;
  // std::map sorts its keys, so alpha is written before zeta. The free-form value below keeps z
  // before a, as it was given.
  s.sizes = {{"zeta", 1}, {"alpha", 2}};
  s.meta = *wire::parse_json(R"({"z":1,"a":[null]})");
  // 0.1 has no exact binary form, so it shows whether the short decimal text is written instead of
  // a long expansion.
  s.ratio = 0.1;
  return s;
}

TEST(WireRecord, EncodesKeysInDeclaredOrderCompactly) {
  EXPECT_EQ(wire::encode(sample()),
            R"({"name":"x\"y","count":3,"offset":null,)"
            R"("items":[{"path":"C:\\a","group":null},{"path":"b","group":"grp"}],)"
            R"("enabled":true,"level":"all","sizes":{"alpha":2,"zeta":1},)"
            R"("meta":{"z":1,"a":[null]},"ratio":0.1})");
}

TEST(WireRecord, EncodesPrettyAndAsValue) {
  Inner inner{"p", std::nullopt};
  EXPECT_EQ(wire::encode_pretty(inner), "{\n  \"path\": \"p\",\n  \"group\": null\n}");

  wire::Json tree;
  // Encoding into a tree must agree with encoding into text. The first key is name only because
  // the tree keeps the declared order; sorted keys would start with count.
  wire::encode_value(sample(), tree);
  EXPECT_EQ(wire::dump(tree), wire::encode(sample()));
  EXPECT_EQ(tree.begin().key(), "name");
}

TEST(WireRecord, RoundTripsThroughText) {
  Sample original = sample();
  // sample() leaves offset empty; setting it makes the trip carry a real optional value, and a
  // negative one.
  original.offset = -9;
  auto back = wire::decode_text<Sample>(wire::encode(original));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, original);
}

TEST(WireRecord, SkipIfAbsentLeavesOnlyThatKeyOut) {
  EXPECT_EQ(wire::encode(Sparse{"a", std::nullopt, std::nullopt}), R"({"id":"a","always":null})");
  EXPECT_EQ(wire::encode(Sparse{"a", "n", "w"}), R"({"id":"a","note":"n","always":"w"})");
}

// The byte 0xFE cannot occur in UTF-8, and 0xC3 starts a two-byte sequence that ends too soon.
// Each becomes U+FFFD, the bytes EF BF BD, and encoding carries on instead of failing.
TEST(WireRecord, InvalidUtf8InFieldsIsReplacedWhenEncoding) {
  Inner inner{"bad\xFE", std::string("\xC3")};
  EXPECT_EQ(wire::encode(inner), "{\"path\":\"bad\xEF\xBF\xBD\",\"group\":\"\xEF\xBF\xBD\"}");
}

TEST(WireRecord, ContainersAndNullEncode) {
  std::vector<std::optional<Level>> levels{Level::off, std::nullopt};
  EXPECT_EQ(wire::encode(levels), R"(["off",null])");
  EXPECT_EQ(wire::encode(nullptr), "null");
  EXPECT_EQ(wire::encode(std::vector<Inner>{}), "[]");
  EXPECT_EQ(wire::encode(std::map<std::string, bool>{}), "{}");
  EXPECT_EQ(wire::encode(std::int8_t{-5}), "-5");
  // The .0 keeps a whole double apart from an integer in the text.
  EXPECT_EQ(wire::encode(1.0), "1.0");
  EXPECT_EQ(wire::enum_text(Level::safe), "safe");
  // An unknown name gives an empty optional here, whereas decoding a record reports it as an error
  // with the accepted names.
  EXPECT_EQ(wire::enum_from_text<Level>("nope"), std::nullopt);
}

// The empty object a scan item carries without an allocation reads, encodes, compares,
// copies and takes writes as a real one; a value moved from is null, as any moved-from one.
TEST(WireRecord, AnEmptyObjectHeldWithoutAllocationActsAsARealOne) {
  Sample s = sample();
  s.meta = wire::RawValue::empty_object();
  EXPECT_TRUE(s.meta.get().is_object());
  // The comma is part of the match because ratio follows meta in the table.
  EXPECT_NE(wire::encode(s).find(R"("meta":{},)"), std::string::npos);
  // The right-hand side is built from an actual Json object, so equality has to hold across the
  // two ways of holding an empty one.
  EXPECT_EQ(s.meta, wire::RawValue(wire::Json::object()));

  wire::RawValue copy = s.meta;
  // Writing through the copy must leave its source empty, so both sides are dumped afterwards.
  copy.get()["k"] = 1;
  EXPECT_EQ(wire::dump(copy.get()), R"({"k":1})");
  EXPECT_EQ(wire::dump(s.meta.get()), "{}");

  wire::RawValue taken = std::move(s.meta);
  EXPECT_EQ(wire::dump(taken.get()), "{}");
  // std::as_const makes this a read through a const reference, so the call asks for no write
  // access to the moved-from value.
  EXPECT_TRUE(std::as_const(s.meta).get().is_null());  // NOLINT: read after the move on purpose
}

}  // namespace
