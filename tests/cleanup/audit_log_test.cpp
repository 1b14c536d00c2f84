// The audit log file: the line format, rotation at its threshold, lenient reading,
// clearing, size and opening.
#include "cleanup/audit_log.h"

#include <gtest/gtest.h>

#include "cleanup/cleanup_fixture.h"

namespace corvantix::cleanup {
namespace {

using testing::CleanupRoot;
using testing::InProcessLocks;

// Exercises the audit log on a test file system with a fixed clock and locks that record what was
// acquired. Tests either append through the real writer or put raw bytes in place, then look at
// the current log and its one older generation. The clock is set in the constructor and can be
// moved within a test, which makes whole lines comparable. The context and the locks last for one
// test, so cases looped inside a test share them and may depend on their order.
class AuditLog : public ::testing::Test {
 protected:
  AuditLog() {
    root_.ctx().clock = std::make_unique<testing::FixedClock>(testing::sample_instant(0));
  }

  void at(long long nanoseconds) {
    root_.ctx().clock = std::make_unique<testing::FixedClock>(testing::sample_instant(nanoseconds));
  }
  // Success is derived from the error, so an entry without an error text is logged as ok. The byte
  // count is always 1, as these tests do not look at it.
  void append(std::string_view action, std::string_view target,
              std::optional<std::string_view> error = std::nullopt) {
    audit_log_append(root_.ctx(), locks_, action, target, 1, !error, error);
  }
  // Creates the folder first, because a test may have removed the whole data folder. A failed
  // assertion here leaves only this helper and not the calling test.
  void put(const std::string& path, const std::string& content) {
    ASSERT_TRUE(root_.ctx().fs->create_directories(winpath::parent(path)));
    ASSERT_TRUE(root_.ctx().fs->write_file(path, content));
  }

  CleanupRoot root_;
  InProcessLocks locks_;
};

TEST_F(AuditLog, EachLineIsOneCompactObjectWithItsKeysInAlphabeticalOrder) {
  struct Case {
    long long ns;
    std::string action, target;
    std::uint64_t bytes;
    bool ok;
    std::optional<std::string> error;
    std::string line;
  };
  // The fraction of a second takes as many digits as it needs in groups of three: none for 0, .120
  // for 120000000 ns and nine digits for 123456789 ns. The é is written as it is, while quotes and
  // backslashes are escaped.
  const Case cases[] = {
      {123456789, "recycle", "C:\\Users\\me\\é.txt", 4096, true, std::nullopt,
       R"({"action":"recycle","bytes":4096,"error":null,"ok":true,"target":"C:\\Users\\me\\é.txt","ts":"2024-03-05T07:08:09.123456789+00:00"})"},
      {0, "recycle-refused", "C:\\Windows", 0, false, "refused: under %SystemRoot%",
       R"({"action":"recycle-refused","bytes":0,"error":"refused: under %SystemRoot%","ok":false,"target":"C:\\Windows","ts":"2024-03-05T07:08:09+00:00"})"},
      {120000000, "shred", "a\"b", 7, false, "write failed",
       R"({"action":"shred","bytes":7,"error":"write failed","ok":false,"target":"a\"b","ts":"2024-03-05T07:08:09.120+00:00"})"},
  };
  std::vector<std::string> want;
  for (const Case& c : cases) {
    at(c.ns);
    std::optional<std::string_view> error;
    // The view points into the case's own string, which outlives the call below.
    if (c.error) error = *c.error;
    audit_log_append(root_.ctx(), locks_, c.action, c.target, c.bytes, c.ok, error);
    want.push_back(c.line);
  }
  EXPECT_EQ(root_.audit_lines(), want);
  // The raw file must end in a newline so that the next record starts on a line of its own.
  EXPECT_EQ(*root_.ctx().fs->read_file(root_.audit_log()).value().rbegin(), '\n');
}

TEST_F(AuditLog, AFullLogIsMovedAsideBeforeTheNextLineAndOnlyThen) {
  struct Case {
    std::uint64_t size;
    bool rotates;
  };
  // The threshold itself already rotates, one byte less does not. The case without rotation has to
  // come first, because the recorded locks add up over both passes and it expects none.
  for (const Case c : {Case{kAuditRotateBytes - 1, false}, Case{kAuditRotateBytes, true}}) {
    put(root_.audit_log(), std::string(c.size, 'x'));
    put(root_.audit_log_1(), "the oldest generation\n");
    append("recycle", "next");

    auto log = root_.ctx().fs->stat(root_.audit_log());
    auto rotated = root_.ctx().fs->read_file(root_.audit_log_1());
    ASSERT_TRUE(log && rotated) << c.size;
    if (c.rotates) {
      EXPECT_EQ(rotated->size(), c.size);  // the full log, the oldest generation gone
      ASSERT_EQ(root_.audit_lines().size(), 1u);
      EXPECT_NE(root_.audit_lines()[0].find("\"target\":\"next\""), std::string::npos);
      // The lock is taken for the rotation only and is named after the log's path. A plain append
      // leaves the list empty.
      EXPECT_EQ(locks_.acquired(), std::vector<std::string>{root_.audit_log()});
    } else {
      EXPECT_EQ(*rotated, "the oldest generation\n");
      // The size is checked before the write, so a log one byte short of the threshold still takes
      // the full line.
      EXPECT_GT(log->size, kAuditRotateBytes);  // the last line may pass the threshold
      EXPECT_TRUE(locks_.acquired().empty());
    }
  }
}

TEST_F(AuditLog, ReadingSkipsBrokenLinesAndFillsMissingMembers) {
  // The older generation is read first, which keeps the entries in order of age. The CRLF ending
  // is accepted and the line that is not JSON is dropped.
  put(root_.audit_log_1(),
      "{\"action\":\"recycle\",\"bytes\":5,\"error\":null,\"ok\":true,\"target\":\"old\","
      "\"ts\":\"t0\"}\r\n"
      "not json\n");
  put(root_.audit_log(),
      "\n"
      "  {\"action\":\"shred\",\"target\":\"no ok\"}  \n"
      "[1,2]\n"
      "{\"action\":\"x\",\"bytes\":-3,\"ok\":false,\"error\":\"boom\"}\n"
      "{\"action\":\"y\",\"bytes\":2.5,\"error\":7}\n"
      "{\"action\":\"dup\",\"action\":\"dup\"}\n"
      "{\"action\":\"last\",\"bytes\":1}");
  // Absent or unusable members get defaults: no text, 0 bytes, ok true and no error. So -3 and 2.5
  // both become 0, and the error 7 is ignored. The array [1,2] yields an entry of defaults only,
  // whereas the object with a repeated key is dropped. The last line counts although it has no
  // newline.
  const std::vector<AuditEntry> want = {
      {"t0", "recycle", "old", 5, true, std::nullopt},
      {"", "shred", "no ok", 0, true, std::nullopt},
      {"", "", "", 0, true, std::nullopt},
      {"", "x", "", 0, false, "boom"},
      {"", "y", "", 0, true, std::nullopt},
      {"", "last", "", 1, true, std::nullopt},
  };
  EXPECT_EQ(read_audit_log(root_.ctx()), want);
}

TEST_F(AuditLog, AFileThatIsNotUtf8IsSkippedWholeAndTheOtherStillRead) {
  // The bad byte is in the second line, yet the valid first line is lost as well, since the
  // encoding decides over the file as a whole.
  put(root_.audit_log_1(), "{\"action\":\"lost\"}\n{\"action\":\"bad \xff\"}\n");
  put(root_.audit_log(), "{\"action\":\"kept\"}\n");
  const std::vector<AuditEntry> entries = read_audit_log(root_.ctx());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].action, "kept");
}

TEST_F(AuditLog, ClearingEmptiesTheLogAndDeletesTheOlderGeneration) {
  struct Case {
    bool log, rotated;
  };
  for (const Case c :
       {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
    (void)root_.ctx().fs->remove_all(root_.data_dir());
    if (c.log) put(root_.audit_log(), "{\"action\":\"a\"}\n");
    if (c.rotated) put(root_.audit_log_1(), "{\"action\":\"b\"}\n");
    // Clearing must succeed in all four combinations, including the one where neither file nor
    // their folder exists.
    ASSERT_TRUE(clear_audit_log(root_.ctx()));
    auto log = root_.ctx().fs->stat(root_.audit_log());
    EXPECT_EQ(log.ok(), c.log);  // an existing log stays as an empty file, a missing one missing
    if (log) {
      EXPECT_EQ(log->size, 0u);
    }
    EXPECT_FALSE(root_.ctx().fs->exists(root_.audit_log_1()));
    EXPECT_EQ(audit_log_size(root_.ctx()), 0u);
  }
}

TEST_F(AuditLog, SizeCountsBothGenerations) {
  EXPECT_EQ(audit_log_size(root_.ctx()), 0u);
  put(root_.audit_log(), std::string(10, 'a'));
  EXPECT_EQ(audit_log_size(root_.ctx()), 10u);
  put(root_.audit_log_1(), std::string(32, 'b'));
  // 10 and 32 bytes add up to 42. The steps before show that a missing file counts as 0 and is no
  // error.
  EXPECT_EQ(audit_log_size(root_.ctx()), 42u);
}

TEST_F(AuditLog, OpeningCreatesAnEmptyLogShowsItInNotepadAndKeepsExistingLines) {
  testing::RecordingShell shell;
  auto path = open_audit_log(root_.ctx(), shell);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, root_.audit_log());
  EXPECT_EQ(root_.ctx().fs->read_file(*path).value(), "");
  ASSERT_EQ(shell.calls().size(), 1u);
  EXPECT_EQ(shell.calls()[0], (testing::ShellCall{"notepad", root_.audit_log()}));

  // Gives the log a line, so the second opening would be noticed if it emptied an existing file.
  append("recycle", "kept");
  testing::RecordingShell failing("cannot start");
  ASSERT_TRUE(open_audit_log(root_.ctx(), failing));  // a Notepad that does not start is no error
  EXPECT_EQ(root_.audit_lines().size(), 1u);
}

TEST_F(AuditLog, WithoutTheLocalDataFolderTheLogLivesBelowTheCurrentFolder) {
  // The empty map leaves each known folder without a path, so the log's location falls back to the
  // current folder.
  root_.ctx().folders =
      std::make_unique<testing::FixedFolders>(std::map<platform::KnownFolder, std::string>{});
  // Only the paths are asked for and no line is appended.
  EXPECT_EQ(audit_log_path(root_.ctx()), ".\\Corvantix\\audit.log");
  EXPECT_EQ(audit_log_rotated_path(root_.ctx()), ".\\Corvantix\\audit.log.1");
}

}  // namespace
}  // namespace corvantix::cleanup
