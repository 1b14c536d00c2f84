/*
 * Checks how command arguments are decoded from JSON into typed values, and the exact text given
 * when they are refused. Each test parses a literal with args_of, wraps it in wire::Arguments and
 * calls the decoders with a command name and a key. Refusals are driven by a table whose rows each
 * hold a decoder call and the wanted text, while successful values are checked directly. Target
 * stands in for a command's record type, and its Record specialization tells the decoders which
 * keys to read.
 */
#include "wire/args.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "wire/json.h"

namespace wire = corvantix::wire;

namespace {

struct Target {
  std::string path;
  std::uint64_t size = 0;
};

}  // namespace

// The specialization has to sit outside the unnamed namespace, in a scope that encloses
// corvantix::wire, which is why that namespace is closed above and opened again below. It must
// also come before the first use of arg<Target>.
template <>
struct corvantix::wire::Record<Target> {
  static constexpr std::string_view name = "Target";
  // These strings are the JSON keys, and they are also the names shown in "missing field" and
  // "duplicate field" messages.
  static constexpr auto fields =
      std::make_tuple(field("path", &Target::path), field("size", &Target::size));
};

namespace {

// The arguments as the bridge hands them on: repeated keys are still in them.
wire::Json args_of(const char* text) {
  // By default parse_json refuses repeated keys itself, so the duplicate cases would never reach
  // the decoders. Keeping them leaves that decision to the argument functions.
  auto parsed = wire::parse_json(text, wire::RepeatedKeys::keep);
  EXPECT_TRUE(parsed.ok()) << text;
  // A literal that does not parse is reported above and then stands as null, so the test goes on
  // without reading a failed result.
  return parsed.ok() ? *parsed : wire::Json();
}

// Runs one decoder and gives its error text, or "ok".
template <class R>
std::string outcome(const R& result) {
  return result.ok() ? "ok" : result.error();
}

struct Case {
  const char* args;  // nullptr: a raw byte payload
  // Decoders return results of different types; each lambda reduces its own to text so that they
  // fit in one table.
  std::function<std::string(const wire::Arguments&)> decode;
  std::string want;
};

TEST(WireArgs, RejectionTexts) {
  // Shared by the rows that ask for key `id`. The first row asks for an empty key and so spells
  // out its text in full.
  const std::string prefix = "invalid args `id` for command `get_pipeline`: ";
  const Case cases[] = {
      {"{}",
       [](const wire::Arguments& a) { return outcome(wire::arg_text("get_pipeline", "", a)); },
       "invalid args `` for command `get_pipeline`: command get_pipeline has an argument with no "
       "name with a non-optional value"},
      {nullptr,
       [](const wire::Arguments& a) { return outcome(wire::arg_text("get_pipeline", "id", a)); },
       prefix + "command get_pipeline expected a value for key id but the IPC call used a bytes "
                "payload"},
      {nullptr,
       [](const wire::Arguments& a) {
         // Optional covers an absent or null value, not a payload of raw bytes, which is refused
         // just as for a required argument.
         return outcome(wire::arg_text_opt("get_pipeline", "id", a));
       },
       prefix + "command get_pipeline expected a value for key id but the IPC call used a bytes "
                "payload"},
      {"{}",
       [](const wire::Arguments& a) { return outcome(wire::arg_text("get_pipeline", "id", a)); },
       prefix + "command get_pipeline missing required key id"},
      {R"(["x"])",
       [](const wire::Arguments& a) { return outcome(wire::arg_text("get_pipeline", "id", a)); },
       prefix + "command get_pipeline missing required key id"},
      {R"({"Id":"x"})",
       [](const wire::Arguments& a) { return outcome(wire::arg_text("get_pipeline", "id", a)); },
       prefix + "command get_pipeline missing required key id"},
      {R"({"id":null})",
       [](const wire::Arguments& a) { return outcome(wire::arg_text("get_pipeline", "id", a)); },
       prefix + "invalid type: null, expected a string"},
      {R"({"id":1})",
       [](const wire::Arguments& a) { return outcome(wire::arg_bool("get_pipeline", "id", a)); },
       prefix + "invalid type: integer `1`, expected a boolean"},
      {R"({"id":["a",2]})",
       [](const wire::Arguments& a) {
         // The message is about the element that failed, the 2, and not about the list.
         return outcome(wire::arg_text_list("get_pipeline", "id", a));
       },
       prefix + "invalid type: integer `2`, expected a string"},
      {R"({"id":"a"})",
       [](const wire::Arguments& a) {
         return outcome(wire::arg_text_list_opt("get_pipeline", "id", a));
       },
       prefix + "invalid type: string \"a\", expected a sequence"},
      {R"({"id":-1})",
       [](const wire::Arguments& a) {
         // A whole number outside the range is an "invalid value", while 1.5 in the next row is an
         // "invalid type".
         return outcome(wire::arg<std::uint32_t>("get_pipeline", "id", a));
       },
       prefix + "invalid value: integer `-1`, expected u32"},
      {R"({"id":1.5})",
       [](const wire::Arguments& a) {
         return outcome(wire::arg_opt<std::uint64_t>("get_pipeline", "id", a));
       },
       prefix + "invalid type: floating point `1.5`, expected u64"},
      {R"({"id":{"size":1}})",
       [](const wire::Arguments& a) { return outcome(wire::arg<Target>("get_pipeline", "id", a)); },
       prefix + "missing field `path`"},
      {R"({"id":[{"path":"a","size":1},{"path":"b"}]})",
       [](const wire::Arguments& a) {
         // The first element is complete; the missing `size` of the second is enough to refuse the
         // list.
         return outcome(wire::arg<std::vector<Target>>("get_pipeline", "id", a));
       },
       prefix + "missing field `size`"},
      // The arguments are the command's record: its own key twice is refused, a key it
      // does not ask for may repeat.
      {R"({"id":"a","id":"b"})",
       [](const wire::Arguments& a) { return outcome(wire::arg_text("get_pipeline", "id", a)); },
       prefix + "duplicate field `id`"},
      {R"({"id":null,"id":"b"})",
       [](const wire::Arguments& a) {
         // The first `id` is null, which alone would count as absent. The repeat is refused all
         // the same, so null does not hide a duplicate.
         return outcome(wire::arg_text_opt("get_pipeline", "id", a));
       },
       prefix + "duplicate field `id`"},
      {R"({"x":1,"id":"a","x":2})",
       [](const wire::Arguments& a) { return outcome(wire::arg_text("get_pipeline", "id", a)); },
       "ok"},
      {R"({"id":{"path":"a","size":1,"path":"b"}})",
       [](const wire::Arguments& a) { return outcome(wire::arg<Target>("get_pipeline", "id", a)); },
       prefix + "duplicate field `path`"},
  };
  for (const Case& c : cases) {
    wire::Json value = c.args ? args_of(c.args) : wire::Json();
    // A null `args` selects the bytes payload; the null Json made for it above is then not used.
    wire::Arguments args = c.args ? wire::Arguments(value) : wire::Arguments::bytes();
    EXPECT_EQ(c.decode(args), c.want) << (c.args ? c.args : "<bytes>");
  }
}

TEST(WireArgs, OptionalArgumentsTreatNullAndAbsenceAlike) {
  wire::Json value = args_of(R"({"a":null,"b":"x","c":false,"d":["p","q"],"e":5})");
  wire::Arguments args(value);
  for (const char* key : {"a", "missing"}) {
    auto text = wire::arg_text_opt("cmd_name", key, args);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(*text, std::nullopt) << key;
    // Asking arg for a std::optional type must behave as the _opt functions do: null and a missing
    // key both give nullopt, not an error.
    auto number = wire::arg<std::optional<std::int64_t>>("cmd_name", key, args);
    ASSERT_TRUE(number.ok()) << number.error();
    EXPECT_EQ(*number, std::nullopt) << key;
  }
  // A value that is present comes through the optional functions unchanged. The `false` of key c
  // must not be taken for an absent one.
  EXPECT_EQ(*wire::arg_text_opt("cmd_name", "b", args), "x");
  EXPECT_EQ(*wire::arg_bool_opt("cmd_name", "c", args), false);
  EXPECT_EQ(*wire::arg_bool("cmd_name", "c", args), false);
  EXPECT_EQ(*wire::arg_text_list("cmd_name", "d", args), (std::vector<std::string>{"p", "q"}));
  EXPECT_EQ(*wire::arg_opt<std::uint8_t>("cmd_name", "e", args), 5);
  // Arguments that are not an object hold no keys at all.
  wire::Json list = args_of("[1]");
  // An optional argument is simply absent when the arguments are a list; a required one reports a
  // missing key, as the ["x"] row above shows.
  auto none = wire::arg_opt<Target>("cmd_name", "a", wire::Arguments(list));
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, std::nullopt);
}

TEST(WireArgs, RecordArgumentsIgnoreKeysTheyDoNotKnow) {
  // Unknown keys appear at both levels, "extra" inside the record and "other" beside it, and
  // neither is an error. The raw literal holds the JSON escape \\, which decodes to the single
  // backslash compared below.
  wire::Json value = args_of(R"({"target":{"path":"C:\\x","size":9,"extra":[1]},"other":true})");
  auto target = wire::arg<Target>("delete_paths", "target", wire::Arguments(value));
  ASSERT_TRUE(target.ok()) << target.error();
  EXPECT_EQ(target->path, "C:\\x");
  EXPECT_EQ(target->size, 9u);
}

}  // namespace
