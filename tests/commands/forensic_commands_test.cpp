// The two forensic rows: argument decoding with the command interface's texts, the
// answers of a read and of the list, what a failed job answers, and both rows through
// the command driver as a child process with its own data folder.
#include "commands/forensic_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "commands/app_state.h"
#include "commands/driver_harness.h"
#include "core/winpath.h"
#include "forensics/builtin_collectors.h"
#include "forensics/forensic_audit.h"
#include "forensics/forensic_fixture.h"
#include "forensics/shell_link_builder.h"
#include "forensics/stub_collectors.h"
#include "runtime/outbound_queue.h"
#include "runtime/runtime.h"
#include "wire/json.h"

namespace corvantix::commands {
namespace {

using wire::Json;

// Collecting the rows in a map makes the check independent of their order, while a missing or an
// additional row still fails it.
TEST(ForensicRows, BothRunInTheBackground) {
  std::map<std::string_view, Mode> rows;
  for (const CommandSpec& row : forensic_commands()) rows[row.name] = row.mode;
  EXPECT_EQ(rows,
            (std::map<std::string_view, Mode>{{"list_forensic_artifacts", Mode::background},
                                              {"read_forensic_artifact_page", Mode::background}}));
}

// Runs the command bodies inside the test process, over a registry with two stub collectors: one
// emits two records, the other throws. Registry, state and runtime last for the whole test, so
// what one call does to the registry is seen by the next.
class ForensicCommands : public ::testing::Test {
 protected:
  ForensicCommands() {
    (void)registry_.register_collector(
        testing::stub_collector("two-items", testing::emitting("two-items", 2)));
    (void)registry_.register_collector(testing::stub_collector(
        "crashes",
        [](const forensics::CollectContext&,
           forensics::RecordSink&) -> forensics::ForensicResult<forensics::ReadStats> {
          // Thrown instead of returned as an error result, so that the read ends as a crashed job
          // and not as an ordinary failed read.
          throw std::runtime_error("collector crashed");
        }));
  }

  // Finds the body by the command's name and runs it with the fixture's registry in place of the
  // built-in collectors. A name without a row gives the error "no row". The text in args_json has
  // to be valid JSON, because the parsed value is used right after the check.
  Result<std::string> call(std::string_view name, const std::string& args_json) {
    ForensicBody body = forensic_command_body(name);
    if (body == nullptr) return make_error("no row");
    Result<Json> args = wire::parse_json(args_json);
    EXPECT_TRUE(args.ok()) << args_json;
    CommandEnv env{state_, runtime_, runtime::EventSink(queue_), root_.ctx()};
    const forensics::ReadEnv read = root_.env(registry_);
    return body(env, wire::Arguments(*args), read);
  }

  testing::ForensicRoot root_;
  forensics::ArtifactRegistry registry_;
  AppState state_;
  runtime::Runtime runtime_{runtime::RuntimeOptions{1, 1}};
  std::shared_ptr<runtime::OutboundQueue> queue_ = std::make_shared<runtime::OutboundQueue>();
};

TEST_F(ForensicCommands, TheRequestIsDecodedBeforeAnythingIsReadOrAudited) {
  // The text names the top argument `request` even where the fault lies deeper, as with `depth`
  // inside the scope; only the reason after the colon differs from case to case.
  const std::string prefix = "invalid args `request` for command `read_forensic_artifact_page`: ";
  struct Case {
    const char* rule;
    std::string args;
    std::string reason;
  } cases[] = {
      {"no request", "{}",
       prefix + "command read_forensic_artifact_page missing required key request"},
      {"a request that is text", R"({"request":"two-items"})",
       prefix + "invalid type: string \"two-items\", expected struct ForensicReadRequest"},
      {"an empty array", R"({"request":[]})",
       prefix + "invalid length 0, expected struct ForensicReadRequest with 4 elements"},
      {"limits with maxRecords only",
       R"({"request":{"artifactId":"two-items","limits":{"maxRecords":1}}})",
       prefix + "missing field `timeoutMs`"},
      {"an unknown key in the scope",
       R"({"request":{"artifactId":"two-items","query":{"scope":{"kind":"path","path":"C:\\","depth":2}}}})",
       prefix + "unknown field `depth`, expected `path`"},
      {"a named scope without id",
       R"({"request":{"artifactId":"two-items","query":{"scope":{"kind":"named"}}}})",
       prefix + "missing field `id`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    Result<std::string> answer = call("read_forensic_artifact_page", c.args);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), c.reason);
  }
  // A request refused while decoding leaves no trace in the audit log, unlike one that decodes and
  // is then rejected, as the next test counts.
  EXPECT_TRUE(root_.audit_lines().empty());
}

TEST_F(ForensicCommands, AReadAnswersThePageAndTheBodysErrorsUnchanged) {
  // Three ways to write the same request: an object, an array that gives the fields by position,
  // and an object whose cursor is an explicit null. The fields left out must not matter, so all
  // three have to give the same page.
  for (const char* args :
       {R"({"request":{"artifactId":"two-items"}})", R"({"request":["two-items"]})",
        R"({"request":{"artifactId":"two-items","cursor":null}})"}) {
    SCOPED_TRACE(args);
    Result<std::string> answer = call("read_forensic_artifact_page", args);
    ASSERT_TRUE(answer.ok()) << answer.error();
    const Json page = Json::parse(*answer);
    EXPECT_EQ(page.at("records").size(), 2u);
    EXPECT_EQ(page.at("records")[1].at("recordId"), "r1");
    EXPECT_EQ(page.at("stats").at("emittedRecords"), 2);
    EXPECT_TRUE(page.at("nextCursor").is_null());
  }
  Result<std::string> unknown =
      call("read_forensic_artifact_page", R"({"request":{"artifactId":"no-such-thing"}})");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "unknown artifact_id: no-such-thing");
  Result<std::string> capped = call(
      "read_forensic_artifact_page",
      R"({"request":{"artifactId":"two-items","limits":{"maxRecords":100001,"timeoutMs":1}}})");
  ASSERT_FALSE(capped.ok());
  // One above the cap is enough to be rejected. The text says max_records, although the request
  // spells the key maxRecords.
  EXPECT_EQ(capped.error(), "limits.max_records 100001 exceeds hard cap 100000");
  // Three reads that succeeded, the unknown id and the request above the cap: each of the five
  // calls adds one line, whether it succeeded or not.
  EXPECT_EQ(root_.audit_lines().size(), 5u);
}

// The order of the calls is the point here: the list works, one collector crashes, and from then
// on the same registry serves neither the list nor a read of the other collector.
TEST_F(ForensicCommands, ACrashedReadAnswersTheRuntimesTextAndTheListThenAnswersEmpty) {
  Result<std::string> list = call("list_forensic_artifacts", "{}");
  ASSERT_TRUE(list.ok());
  // Taken before the crash to show that both collectors are registered, in the order of their
  // registration. Without it the empty list further down would prove nothing.
  EXPECT_EQ(*list, R"([{"id":"two-items","category":"filesystem","requiresAdmin":false},)"
                   R"({"id":"crashes","category":"filesystem","requiresAdmin":false}])");

  Result<std::string> crashed =
      call("read_forensic_artifact_page", R"({"request":{"artifactId":"crashes"}})");
  ASSERT_FALSE(crashed.ok());
  // The task's number is not fixed, so the text is checked in two parts: the panic message
  // somewhere inside and "task " at the very start.
  EXPECT_NE(crashed.error().find(R"(panicked with message "collector crashed")"), std::string::npos)
      << crashed.error();
  EXPECT_EQ(crashed.error().rfind("task ", 0), 0u) << crashed.error();

  list = call("list_forensic_artifacts", "{}");
  ASSERT_TRUE(list.ok());
  // The list hides the failure behind an empty array, while a read reports it as an error.
  EXPECT_EQ(*list, "[]");
  Result<std::string> later =
      call("read_forensic_artifact_page", R"({"request":{"artifactId":"two-items"}})");
  ASSERT_FALSE(later.ok());
  // The two-items collector did nothing wrong itself; the earlier crash makes the registry refuse
  // it too.
  EXPECT_EQ(later.error(), "registry poisoned");
}

// ---- through the command driver ----------------------------------------------------

std::map<std::uint64_t, Json> replies_by_id(const testing::ChildRun& run) {
  std::map<std::uint64_t, Json> out;
  for (const std::string& line : run.out) {
    Json message = Json::parse(line);
    // Lines without an id, or with a null one, are passed over. Keying by id frees the checks from
    // the order in which the replies arrive; if an id came twice, the later line would win.
    if (message.contains("id") && message.at("id").is_number()) {
      // The id is copied out before the message is moved into the map.
      const auto id = message.at("id").get<std::uint64_t>();
      out[id] = std::move(message);
    }
  }
  return out;
}

// Splits text into lines without their line breaks; "a\nb\n" gives a and b, with no empty third
// entry. A failed read counts as no lines, so a log that does not exist yet can be counted like an
// empty one.
std::vector<std::string> lines_of(const Result<std::string>& text) {
  std::vector<std::string> out;
  if (!text) return out;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    out.emplace_back(rest.substr(0, end));
    // Without a further line break the rest was taken whole. Going on would be wrong, as npos + 1
    // wraps to 0, nothing would be removed and the loop would not end.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return out;
}

TEST(ForensicCommandsChild, ListAndReadThroughTheDriver) {
  testing::TempRoot root;
  const std::string log = forensics::forensic_audit_path(root.ctx());
  // Lines already in the log are counted first, so that the checks below look only at what this
  // child adds.
  const std::size_t before = lines_of(root.ctx().fs->read_file(log)).size();

  testing::ChildRun run = testing::run_driver_child(
      root,
      {R"({"id":1,"cmd":"list_forensic_artifacts"})",
       R"({"id":2,"cmd":"read_forensic_artifact_page","args":{"request":{"artifactId":"no-such-thing"}}})",
       R"({"id":3,"cmd":"read_forensic_artifact_page","args":{"request":{"artifactId":"Lnk"}}})",
       R"({"id":4,"cmd":"read_forensic_artifact_page","args":{"request":{"artifactId":"usb-history","query":{"scope":{"kind":"path","path":"C:\\","depth":1}}}}})"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::map<std::uint64_t, Json> replies = replies_by_id(run);

  // The registered collectors, in the table's order.
  Json want_list = Json::array();
  for (const forensics::CollectorSlot& slot : forensics::builtin_collector_slots()) {
    // A slot without a make function has no collector to register, so the list is expected to
    // leave it out.
    if (slot.make == nullptr) continue;
    want_list.push_back(Json::parse(wire::encode(
        forensics::ArtifactInfo{std::string(slot.id), slot.category, slot.requires_admin})));
  }
  // Indexing the map makes a missing reply a null value, which fails the comparison instead of
  // throwing.
  EXPECT_EQ(replies[1], (Json{{"id", 1}, {"ok", want_list}}));
  EXPECT_EQ(replies[2], Json::parse(R"({"id":2,"err":"unknown artifact_id: no-such-thing"})"));
  EXPECT_EQ(replies[3], Json::parse(R"({"id":3,"err":"artifact_id contains invalid char 'L'"})"));
  EXPECT_EQ(
      replies[4],
      Json::parse(
          R"({"id":4,"err":"invalid args `request` for command `read_forensic_artifact_page`: unknown field `depth`, expected `path`"})"));

  // One line for each read that got past decoding (the jobs run side by side, so in
  // either order), none for the refused argument.
  const std::vector<std::string> lines = lines_of(root.ctx().fs->read_file(log));
  // The two new lines belong to requests 2 and 3. Request 1 only lists and writes none.
  ASSERT_EQ(lines.size(), before + 2) << log;
  std::map<std::string, Json> by_id;
  for (std::size_t i = before; i < lines.size(); ++i) {
    Json line = Json::parse(lines[i]);
    by_id[line.at("artifactId").get<std::string>()] = line;
  }
  // Checked with an assertion first, because indexing a missing key would insert a null value and
  // the at() calls below would throw.
  ASSERT_EQ(by_id.count("no-such-thing"), 1u);
  const Json& unknown = by_id["no-such-thing"];
  EXPECT_EQ(unknown.at("recordCount"), 0);
  EXPECT_EQ(unknown.at("ok"), false);
  EXPECT_EQ(unknown.at("error"), "unknown artifact_id: no-such-thing");
  // An id rejected for its characters is still audited, under the text the caller sent.
  EXPECT_EQ(by_id.count("Lnk"), 1u);
}

// Puts two readable shortcuts and one unreadable file into the Recent folder and reads them with
// the real collector in a child process. One bad file must cost a warning and a skipped record,
// not the whole read.
TEST(ForensicCommandsChild, ReadsTheRecentFoldersShortcuts) {
  testing::TempRoot root;
  const auto roaming = root.ctx().folders->path(platform::KnownFolder::RoamingAppData);
  ASSERT_TRUE(roaming);
  const std::string recent = winpath::join_all(*roaming, "Microsoft", "Windows", "Recent");
  platform::FileSystem& fs = *root.ctx().fs;
  ASSERT_TRUE(fs.create_directories(recent));
  testing::ShellLinkSpec other;
  other.unicode = false;
  // The link carries its target only in the link info. Drive type 2 is a removable drive, which
  // the record has to name in words.
  other.link_info = testing::LinkInfoSpec{.volume = testing::VolumeSpec{2, 0xBEEF, "USB"},
                                          .base_path = "E:\\photos\\cat.jpg"};
  other.write = testing::filetime_of(1'600'000'000);
  ASSERT_TRUE(
      fs.write_file(recent + "\\report.lnk", testing::build_shell_link(testing::full_link_spec())));
  ASSERT_TRUE(fs.write_file(recent + "\\cat.jpg.lnk", testing::build_shell_link(other)));
  // 14 characters and 66 spaces make 80 bytes, more than the 76 of a shell link header, so the
  // file is rejected for the size its header states and not for being too short.
  ASSERT_TRUE(
      fs.write_file(recent + "\\broken.lnk", std::string("not a shortcut").append(66, ' ')));
  const std::string log = forensics::forensic_audit_path(root.ctx());
  const std::size_t before = lines_of(fs.read_file(log)).size();

  testing::ChildRun run = testing::run_driver_child(
      root,
      {R"({"id":1,"cmd":"read_forensic_artifact_page","args":{"request":{"artifactId":"lnk-decoder"}}})"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::map<std::uint64_t, Json> replies = replies_by_id(run);
  ASSERT_TRUE(replies[1].contains("ok")) << replies[1].dump();
  const Json& page = replies[1].at("ok");
  std::map<std::string, Json> by_name;
  for (const Json& record : page.at("records")) {
    EXPECT_EQ(record.at("recordKind"), "shell-link");
    EXPECT_EQ(record.at("artifactId"), "lnk-decoder");
    Json fields = Json::object();
    // A field holds its value one level down, inside an object of its own; this flattens the list
    // to plain pairs of key and value.
    for (const Json& f : record.at("fields"))
      fields[f.at("key").get<std::string>()] = f.at("value").at("value");
    // The secondary text is the shortcut's file name, which lets the checks find a record whatever
    // the order of the page.
    by_name[record.at("secondary").get<std::string>()] = fields;
  }
  ASSERT_EQ(by_name.size(), 2u) << page.dump();
  // The serial 0xBEEF is padded to eight hex digits. The whole object is compared, so a field
  // beyond these four would fail the test.
  const Json cat = {{"targetPath", "E:\\photos\\cat.jpg"},
                    {"volumeSerial", "0000BEEF"},
                    {"volumeLabel", "USB"},
                    {"driveType", "removable"}};
  EXPECT_EQ(by_name["cat.jpg.lnk"], cat);
  const Json& report = by_name["report.lnk"];
  EXPECT_EQ(report.at("targetPath"), "C:\\Users\\ann\\Documents\\r\u00e9port.docx");
  EXPECT_EQ(report.at("machineId"), "desktop-ann");
  EXPECT_EQ(report.at("droidFile"), "1C2D3E4F-5A6B-11EE-9A7C-00155D012345");
  // Only three fields of the full link are compared by value; the count catches one that goes
  // missing or is added.
  EXPECT_EQ(report.size(), 13u);
  // The number is the file's first four bytes read as a little-endian integer: "not " is 6E 6F 74
  // 20, so 0x20746F6E, which is 544501614.
  EXPECT_EQ(
      page.at("stats").at("warnings"),
      Json::parse(R"x(["broken.lnk: parse: invalid header size: 544501614 (expected 76)"])x"));
  EXPECT_EQ(page.at("stats").at("skippedRecords"), 1);
  // Three files were looked at, yet one source is counted.
  EXPECT_EQ(page.at("stats").at("scannedSources"), 1);
  // The whole read makes one audit line, however many records or warnings it gave.
  EXPECT_EQ(lines_of(fs.read_file(log)).size(), before + 1);
}

}  // namespace
}  // namespace corvantix::commands
