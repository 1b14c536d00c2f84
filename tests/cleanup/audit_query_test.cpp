// The audit-log screen's reads: filters, paging and the action list, and the CSV export
// with its quoting and its guard against spreadsheet formulas.
#include "cleanup/audit_query.h"

#include <gtest/gtest.h>

#include "cleanup/cleanup_fixture.h"

namespace corvantix::cleanup {
namespace {

using testing::CleanupRoot;

// Oldest first, as the file holds them: "audit.log.1" has the first two lines.
constexpr const char* kRotated =
    R"({"action":"recycle","bytes":10,"error":null,"ok":true,"target":"C:\\Temp\\a.tmp","ts":"t1"})"
    "\n"
    R"({"action":"shred","bytes":20,"error":"write failed","ok":false,"target":"C:\\Äpfel\\b.bin","ts":"t2"})"
    "\n";
// The three newer lines, t3 to t5. The last has an empty action, which is why the expected action
// lists below start with an empty string, and a target that is no path.
constexpr const char* kCurrent =
    R"({"action":"recycle-refused","bytes":0,"error":"refused: drive root","ok":false,"target":"C:\\","ts":"t3"})"
    "\n"
    R"({"action":"recycle","bytes":30,"error":null,"ok":true,"target":"D:\\Cache\\c.log","ts":"t4"})"
    "\n"
    R"({"action":"","bytes":0,"error":null,"ok":true,"target":"nothing","ts":"t5"})"
    "\n";

// Each test gets its own root with five lines split over the rotated and the current file, so a
// full answer needs both files read and joined.
class AuditQuery : public ::testing::Test {
 protected:
  // Checks here are EXPECT, as ASSERT macros return from the function and cannot be used in a
  // constructor. The folder comes first because both logs are written into it.
  AuditQuery() {
    EXPECT_TRUE(root_.ctx().fs->create_directories(root_.data_dir()));
    EXPECT_TRUE(root_.ctx().fs->write_file(root_.audit_log_1(), kRotated));
    EXPECT_TRUE(root_.ctx().fs->write_file(root_.audit_log(), kCurrent));
  }

  // Cuts the entries down to their stamps in the order given, so one comparison checks both which
  // lines are on the page and how they are sorted.
  std::vector<std::string> stamps(const AuditLogQuery& q) {
    std::vector<std::string> out;
    for (const auto& e : q.entries) out.push_back(e.ts);
    return out;
  }

  CleanupRoot root_;
};

TEST_F(AuditQuery, FiltersAndPagesNewestFirst) {
  using Texts = std::vector<std::string>;
  // The total counts the matches before paging. With limit 2 and offset 1, t5 is skipped and t4
  // and t3 are taken, while the total stays 5.
  struct Case {
    std::uint64_t limit, offset;
    std::optional<std::string> filter, query;
    std::uint64_t total;
    Texts page;
  };
  // The action filter compares whole names: "recycle" leaves out t3, whose action is
  // "recycle-refused". The query looks for a part of the text in action or target and ignores
  // case, so "ReCyCle" finds t3 as well. An empty filter means no filter, not the empty action of
  // t5. Both together must match: t4 and t1 pass "recycle", but just t1 has "temp" in its target.
  const Case cases[] = {
      {10, 0, std::nullopt, std::nullopt, 5, {"t5", "t4", "t3", "t2", "t1"}},
      {2, 1, std::nullopt, std::nullopt, 5, {"t4", "t3"}},
      {0, 0, std::nullopt, std::nullopt, 5, {"t5"}},  // a limit of 0 takes one
      {3, 5, std::nullopt, std::nullopt, 5, {}},      // past the end: nothing, the same total
      {10, 0, "recycle", std::nullopt, 2, {"t4", "t1"}},
      {10, 0, "Recycle", std::nullopt, 0, {}},  // the filter keeps letter case
      {10, 0, "", "", 5, {"t5", "t4", "t3", "t2", "t1"}},
      {10, 0, std::nullopt, "ReCyCle", 3, {"t4", "t3", "t1"}},
      {10, 0, std::nullopt, " recycle", 0, {}},   // not trimmed
      {10, 0, std::nullopt, "äPFEL", 1, {"t2"}},  // beyond ASCII
      {10, 0, std::nullopt, "cache\\", 1, {"t4"}},
      {10, 0, std::nullopt, "write failed", 0, {}},  // errors are not searched
      {10, 0, "recycle", "temp", 1, {"t1"}},
  };
  for (const Case& c : cases) {
    const AuditLogQuery q = query_audit_log(root_.ctx(), c.limit, c.offset, c.filter, c.query);
    EXPECT_EQ(q.total, c.total) << c.limit << " " << c.offset << " " << c.query.value_or("-");
    EXPECT_EQ(stamps(q), c.page) << c.limit << " " << c.offset << " " << c.query.value_or("-");
    // The same four names are expected in all cases, even where no line matches, so the list must
    // come from the whole log and not from the filtered lines or the page.
    EXPECT_EQ(q.actions, (Texts{"", "recycle", "recycle-refused", "shred"}));
  }
}

TEST_F(AuditQuery, WithNoLogTheAnswerIsEmpty) {
  // Removing the folder takes both log files with it. The query has to treat that as an empty log,
  // equal to a default-built answer, and not as a failure.
  ASSERT_TRUE(root_.ctx().fs->remove_all(root_.data_dir()));
  EXPECT_EQ(query_audit_log(root_.ctx(), 10, 0, std::nullopt, std::nullopt), AuditLogQuery{});
  EXPECT_EQ(wire::encode(AuditLogQuery{}), R"({"total":0,"entries":[],"actions":[]})");
}

TEST_F(AuditQuery, EntriesReachThePageWithTheirKeysInScreenOrder) {
  // Newest first, offset 3 skips t5, t4 and t3, which leaves t2. That line has an error text, a
  // backslash and a letter beyond ASCII, so the encoding of all three shows in the result.
  const AuditLogQuery q = query_audit_log(root_.ctx(), 1, 3, std::nullopt, std::nullopt);
  EXPECT_EQ(
      wire::encode(q),
      R"({"total":5,"entries":[{"ts":"t2","action":"shred","target":"C:\\Äpfel\\b.bin","bytes":20,"ok":false,"error":"write failed"}],"actions":["","recycle","recycle-refused","shred"]})");
}

TEST(CsvField, QuotesOnlyWhatCsvNeedsAndGuardsFormulaCells) {
  struct Case {
    std::string value, field, cell;
  };
  // The field column is plain CSV quoting, the cell column adds the guard. The guarding apostrophe
  // goes inside the quotes, as the HYPERLINK row shows, and depends on the first character alone:
  // "a=b" stays as it is. A lone carriage return gets no quotes, while a line feed does.
  const Case cases[] = {
      {"plain", "plain", "plain"},
      {"", "", ""},
      {"a,b", "\"a,b\"", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\"", "\"two\nlines\""},
      {"cr\ronly", "cr\ronly", "cr\ronly"},
      {"=HYPERLINK(\"x\")", "\"=HYPERLINK(\"\"x\"\")\"", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+1", "+1", "'+1"},
      {"-2+3", "-2+3", "'-2+3"},
      {"@SUM(A1)", "@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "\tx", "'\tx"},
      {"\rx", "\rx", "'\rx"},
      {"a=b", "a=b", "a=b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(csv_field(c.value), c.field) << c.value;
    EXPECT_EQ(csv_text_cell(c.value), c.cell) << c.value;
  }
}

TEST(AuditExport, WritesTheWholeLogOldestFirst) {
  CleanupRoot root;
  ASSERT_TRUE(root.ctx().fs->create_directories(root.data_dir()));
  ASSERT_TRUE(root.ctx().fs->write_file(
      root.audit_log(),
      R"({"action":"recycle","bytes":10,"error":null,"ok":true,"target":"C:\\a,b.txt","ts":"2024-03-05T07:08:09+00:00"})"
      "\n"
      R"({"action":"recycle","bytes":0,"error":"-bad","ok":false,"target":"C:\\=cmd|' /C calc'!A0","ts":"2024-03-05T07:08:10+00:00"})"
      "\n"
      R"({"action":"shred","bytes":1,"error":null,"ok":true,"target":"q\"r","ts":"2024-03-05T07:08:11+00:00"})"
      "\n"
      R"({"action":"shred","bytes":1,"error":null,"ok":true,"target":"=1+1","ts":"2024-03-05T07:08:12+00:00"})"
      "\n"));
  const std::string target = root.path("out\\audit.csv");
  ASSERT_TRUE(root.ctx().fs->create_directories(winpath::parent(target)));
  // The target already exists, so the comparison at the end fails if the export appends or leaves
  // old bytes behind.
  ASSERT_TRUE(root.ctx().fs->write_file(target, "old content that is replaced whole"));

  auto written = export_audit_log_csv(root.ctx(), target);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, 4u);
  // The comma forces quotes in the first row, and a null error becomes an empty last field. In the
  // second, the target starts with "C", so its later "=" needs no guard, but the error "-bad"
  // does.
  EXPECT_EQ(root.ctx().fs->read_file(target).value(),
            "timestamp,action,target,bytes,ok,error\n"
            "2024-03-05T07:08:09+00:00,recycle,\"C:\\a,b.txt\",10,true,\n"
            "2024-03-05T07:08:10+00:00,recycle,C:\\=cmd|' /C calc'!A0,0,false,'-bad\n"
            "2024-03-05T07:08:11+00:00,shred,\"q\"\"r\",1,true,\n"
            "2024-03-05T07:08:12+00:00,shred,'=1+1,1,true,\n");
}

TEST(AuditExport, AnEmptyLogGivesTheHeaderAloneAndAnUnwritableTargetTheSystemText) {
  CleanupRoot root;
  const std::string target = root.path("audit.csv");
  // The data folder was never created here, yet a missing log still counts as a successful export
  // of 0 lines.
  auto written = export_audit_log_csv(root.ctx(), target);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, 0u);
  EXPECT_EQ(root.ctx().fs->read_file(target).value(), "timestamp,action,target,bytes,ok,error\n");

  // The export does not create the target's parent folders. Just a fragment of the error is
  // compared, so neither its wording nor its number is fixed here.
  auto failed = export_audit_log_csv(root.ctx(), root.path("missing\\folder\\audit.csv"));
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("(os error "), std::string::npos) << failed.error();
}

}  // namespace
}  // namespace corvantix::cleanup
