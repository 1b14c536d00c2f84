// startup-state.json: what reads as a state, what is refused (and so never saved over),
// and the exact text written.
#include "startup/state_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/registry.h"

namespace corvantix::startup {
namespace {

// A registry record without value_type, kept as text so that tests can place it inside a larger
// document. The raw literals leave JSON's own escaping in place, so sub_key reads S\\Run here and
// S\Run once decoded.
const std::string kRegistry =
    R"({"kind":"registry","hive":"HKCU","view":"","sub_key":"S\\Run","original_name":"Foo",)"
    R"("renamed_to":"CorvantixDisabled__Foo","command":"foo.exe"})";

// A text is read as a whole or refused as a whole: one bad record sets unreadable and leaves the
// state empty. An empty state alone therefore does not tell a refused file from a blank one;
// unreadable does. Duplicates are treated by level: a repeated record id is accepted, while a
// repeated field within a record or a second disabled member is refused.
TEST(StartupStateDecode, ReadsOrRefusesEachText) {
  struct Case {
    const char* label;
    std::string text;
    std::size_t records;  // when read
    const char* refusal;  // part of the reason when refused, or null
  } cases[] = {
      {"empty text is an empty state", "", 0, nullptr},
      {"white space is an empty state", " \r\n\t ", 0, nullptr},
      {"a byte-order mark is skipped", "\xEF\xBB\xBF{\"disabled\":{\"a\":" + kRegistry + "}}", 1,
       nullptr},
      {"other top-level members are skipped", R"({"x":[1],"disabled":{}})", 0, nullptr},
      {"kind last decodes like kind first",
       R"({"disabled":{"svc::A":{"service_name":"A","original_start_type":"Manual",)"
       R"("original_delayed_auto_start":false,"display_name":"A","kind":"service"}}})",
       1, nullptr},
      {"a task record is read", R"({"disabled":{"t":{"kind":"task","task_path":"\\T"}}})", 1,
       nullptr},
      {"a repeated id keeps the later record",
       R"({"disabled":{"t":{"kind":"task","task_path":"\\1"},"t":{"kind":"task","task_path":"\\2"}}})",
       1, nullptr},
      {"members outside the variant are skipped",
       R"({"disabled":{"t":{"kind":"task","task_path":"\\T","extra":{"deep":1}}}})", 1, nullptr},
      {"an unknown kind", R"({"disabled":{"t":{"kind":"Task","task_path":"\\T"}}})", 0,
       "unknown record kind `Task`"},
      {"a registry record without view",
       R"({"disabled":{"r":{"kind":"registry","hive":"HKCU","sub_key":"S","original_name":"F",)"
       R"("renamed_to":"CorvantixDisabled__F","command":"c"}}})",
       0, "missing field `view`"},
      {"a string where a boolean belongs",
       R"({"disabled":{"svc::A":{"kind":"service","service_name":"A","original_start_type":"M",)"
       R"("original_delayed_auto_start":"false","display_name":"A"}}})",
       0, "is not a boolean"},
      {"a repeated field", R"({"disabled":{"t":{"kind":"task","task_path":"a","task_path":"b"}}})",
       0, "duplicate field `task_path`"},
      {"no disabled member", R"({"other":{}})", 0, "missing field `disabled`"},
      {"disabled twice", R"({"disabled":{},"disabled":{}})", 0, "duplicate field `disabled`"},
      {"trailing text", R"({"disabled":{}} x)", 0, ""},
      {"not JSON", "{bad", 0, ""},
      {"not UTF-8", "{\"disabled\":{\"\xFF\":{}}}", 0, "not UTF-8"},
      {"an unknown value type",
       R"({"disabled":{"r":{"kind":"registry","hive":"HKCU","view":"","sub_key":"S",)"
       R"("original_name":"F","renamed_to":"R","command":"c","value_type":"REG_DWORD"}}})",
       0, "value_type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const LoadedState loaded = decode_startup_state(c.text);
    if (c.refusal) {
      // Asserted rather than expected, because the next line dereferences the optional.
      ASSERT_TRUE(loaded.unreadable.has_value());
      // The refusal is looked for as a part of the reason, so the surrounding wording may change
      // without breaking the table.
      EXPECT_NE(loaded.unreadable->find(c.refusal), std::string::npos) << *loaded.unreadable;
      EXPECT_TRUE(loaded.state.disabled.empty());
    } else {
      // The streamed reason is evaluated only when the check fails, and then the optional does
      // hold a text.
      EXPECT_FALSE(loaded.unreadable.has_value()) << *loaded.unreadable;
      EXPECT_EQ(loaded.state.disabled.size(), c.records);
    }
  }
  const LoadedState repeated = decode_startup_state(
      R"({"disabled":{"t":{"kind":"task","task_path":"\\1"},"t":{"kind":"task","task_path":"\\2"}}})");
  // The count in the table cannot show which of two records with the same id survived, so the
  // record itself is read here: \1 came first and \2 replaced it.
  EXPECT_EQ(std::get<TaskRecord>(repeated.state.disabled.at("t")).task_path, "\\2");
}

TEST(StartupStateEncode, WritesTheIndentedLayoutWithKindFirst) {
  // With no records the braces stay together on one line, and the text ends without a line feed.
  EXPECT_EQ(encode_startup_state({}), "{\n  \"disabled\": {}\n}");

  StateFile state;
  // The braces fill the record in member order, with the optional value_type last. The command
  // contains quotes, a backslash and a non-ASCII letter, because the first two must be escaped in
  // the output while the é is written as it is.
  state.disabled["reg::HKCU::S\\Run::Foo"] = RegistryRecord{"HKCU",
                                                            "",
                                                            "S\\Run",
                                                            "Foo",
                                                            "CorvantixDisabled__Foo",
                                                            "\"%APP%\\f.exe\" /é",
                                                            platform::reg_type::expand_sz};
  state.disabled["svc::Spooler"] =
      ServiceRecord{"Spooler", "AutomaticDelayedStart", true, "Spooler"};
  state.disabled["t"] = TaskRecord{"\\T"};
  const std::string text = encode_startup_state(state);
  // Comparing the full text fixes the two-space indent, the order of the members and the absence
  // of a closing line feed. Each backslash is escaped once for JSON and once more for C++, so the
  // single one in S\Run takes four characters here.
  EXPECT_EQ(text,
            "{\n"
            "  \"disabled\": {\n"
            "    \"reg::HKCU::S\\\\Run::Foo\": {\n"
            "      \"kind\": \"registry\",\n"
            "      \"hive\": \"HKCU\",\n"
            "      \"view\": \"\",\n"
            "      \"sub_key\": \"S\\\\Run\",\n"
            "      \"original_name\": \"Foo\",\n"
            "      \"renamed_to\": \"CorvantixDisabled__Foo\",\n"
            "      \"command\": \"\\\"%APP%\\\\f.exe\\\" /é\",\n"
            "      \"value_type\": \"REG_EXPAND_SZ\"\n"
            "    },\n"
            "    \"svc::Spooler\": {\n"
            "      \"kind\": \"service\",\n"
            "      \"service_name\": \"Spooler\",\n"
            "      \"original_start_type\": \"AutomaticDelayedStart\",\n"
            "      \"original_delayed_auto_start\": true,\n"
            "      \"display_name\": \"Spooler\"\n"
            "    },\n"
            "    \"t\": {\n"
            "      \"kind\": \"task\",\n"
            "      \"task_path\": \"\\\\T\"\n"
            "    }\n"
            "  }\n"
            "}");
  // What is written reads back to the same state.
  const LoadedState again = decode_startup_state(text);
  // The comparison that follows means something only if the text was accepted, so a refusal ends
  // the test here.
  ASSERT_FALSE(again.unreadable.has_value());
  // Compares whole states, which also shows that the name REG_EXPAND_SZ is turned back into the
  // registry type it was written from.
  EXPECT_EQ(again.state, state);
}

TEST(StartupStateDecode, ARecordWithoutValueTypeRestoresAsPlainText) {
  const LoadedState loaded = decode_startup_state("{\"disabled\":{\"a\":" + kRegistry + "}}");
  ASSERT_FALSE(loaded.unreadable.has_value());
  const auto& record = std::get<RegistryRecord>(loaded.state.disabled.at("a"));
  // The missing member stays an empty optional instead of being filled with a default. That is
  // what lets encoding leave it out again, so reading and saving does not add a type the file
  // never stated.
  EXPECT_FALSE(record.value_type.has_value());
  EXPECT_EQ(record.command, "foo.exe");
  // Written back without the member, as it was read.
  EXPECT_EQ(encode_startup_state(loaded.state).find("value_type"), std::string::npos);
}

}  // namespace
}  // namespace corvantix::startup
