// The inbox file: its layout, the 100-entry cap, lenient and strict reading, and
// consume-once.
#include "inbox/notification_inbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inbox/inbox_fakes.h"

namespace corvantix::inbox {
namespace {

using testing::FakeLocks;
using testing::InboxRoot;

// Pushes, reads and consumes entries in an inbox file under a temporary root, with a clock that
// stands still so that timestamps can be compared as text. The file is the state that links the
// calls, so each test or table case builds its own InboxRoot. `entry` makes notifications that
// differ just in their run id, and `run_ids` reduces a list to those ids, which shows order, loss
// and repetition at once. FakeLocks either records the locked paths or refuses, which shows when
// the lock is taken and what happens without it.
NotificationEntry entry(const platform::Context& ctx, const std::string& run_id) {
  return make_notification_entry(ctx, NotificationKind::pipeline_run_complete, "nightly",
                                 "Nightly clean", run_id, "Corvantix \xE2\x80\x94 Nightly clean",
                                 "Freed 1 MB.");
}

// An entry without a run id becomes "<null>", which keeps it apart from one whose id is an empty
// string.
std::vector<std::string> run_ids(const std::vector<NotificationEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.run_id.value_or("<null>"));
  return out;
}

TEST(NotificationInbox, FirstAppendCreatesTheFolderAndAnIndentedOneEntryArray) {
  InboxRoot root;
  FakeLocks locks;
  // Not even the parent of the data folder exists yet, so the push has to create both levels.
  ASSERT_FALSE(root.ctx().fs->exists(root.local()));
  Status pushed = push_notification_inbox(
      root.ctx(), locks,
      make_notification_entry(root.ctx(), NotificationKind::pipeline_missing, "gone", "gone",
                              std::nullopt, "Pipeline not found", "Say \"hi\"\nnow"));
  ASSERT_TRUE(pushed) << pushed.error();

  // The text is compared byte for byte: two-space indent, fixed key order, null for the absent run
  // id, the quote and line break escaped, and no newline after the closing bracket.
  EXPECT_EQ(root.ctx().fs->read_file(root.inbox()).value_or("<missing>"),
            "[\n"
            "  {\n"
            "    \"kind\": \"pipeline-missing\",\n"
            "    \"timestamp\": \"2024-03-05T07:08:09Z\",\n"
            "    \"pipelineId\": \"gone\",\n"
            "    \"pipelineName\": \"gone\",\n"
            "    \"runId\": null,\n"
            "    \"title\": \"Pipeline not found\",\n"
            "    \"body\": \"Say \\\"hi\\\"\\nnow\"\n"
            "  }\n"
            "]");
  // The list is written through a ".tmp" file beside the inbox, and a successful push must not
  // leave it there.
  EXPECT_FALSE(root.ctx().fs->exists(root.inbox() + ".tmp"));
  EXPECT_EQ(locks.paths(), std::vector<std::string>{root.inbox()});
}

TEST(NotificationInbox, KeepsTheNewestHundred) {
  InboxRoot root;
  FakeLocks locks;
  // Counting from 0 to 100 makes 101 pushes, one more than the cap, so exactly one entry has to
  // drop out.
  for (int i = 0; i <= 100; ++i) {
    Status pushed =
        push_notification_inbox(root.ctx(), locks, entry(root.ctx(), std::to_string(i)));
    ASSERT_TRUE(pushed) << pushed.error();
  }
  const auto kept = read_notification_inbox(root.ctx());
  ASSERT_EQ(kept.size(), kInboxCapacity);
  EXPECT_EQ(kept.front().run_id, "1");  // "0" was the oldest and is gone
  EXPECT_EQ(kept.back().run_id, "100");
}

TEST(NotificationInbox, AnyInvalidEntryMakesTheWholeFileReadAsEmpty) {
  const std::string good =
      R"({"kind":"pipeline-run-failed","timestamp":"2024-03-05T07:08:09Z","pipelineId":"p",)"
      R"("pipelineName":"P","runId":null,"title":"t","body":"b"})";
  // In order: an unknown kind, a missing title, a timestamp that is no date, a good entry followed
  // by a cut one, text after the array, an entry outside an array, and an empty file. The cut
  // drops the last 10 characters, `body":"b"}`, which leaves a string open. The good first entry
  // is not salvaged.
  const std::string cases[] = {
      R"([{"kind":"pipeline-exploded","timestamp":"2024-03-05T07:08:09Z","pipelineId":"p",)"
      R"("pipelineName":"P","runId":null,"title":"t","body":"b"}])",
      R"([{"kind":"pipeline-missing","timestamp":"2024-03-05T07:08:09Z","pipelineId":"p",)"
      R"("pipelineName":"P","runId":null,"body":"b"}])",
      R"([{"kind":"pipeline-missing","timestamp":"yesterday","pipelineId":"p",)"
      R"("pipelineName":"P","runId":null,"title":"t","body":"b"}])",
      "[" + good + "," + good.substr(0, good.size() - 10) + "]",
      "[" + good + "] x",
      good,
      "",
  };
  for (const std::string& text : cases) {
    InboxRoot root;
    root.root().write("Local\\Corvantix\\notification-inbox.json", text);
    EXPECT_TRUE(read_notification_inbox(root.ctx()).empty()) << text;
    FakeLocks locks;
    // Consuming never repairs the file...
    EXPECT_TRUE(consume_notification_inbox(root.ctx(), locks).empty()) << text;
    // An unreadable list keeps its exact bytes; it is not replaced by "[]" as a consumed one is.
    EXPECT_EQ(root.ctx().fs->read_file(root.inbox()).value_or(""), text);
    // ...and the next append starts a new list.
    ASSERT_TRUE(push_notification_inbox(root.ctx(), locks, entry(root.ctx(), "new")));
    EXPECT_EQ(run_ids(read_notification_inbox(root.ctx())), std::vector<std::string>{"new"});
  }
}

TEST(NotificationInbox, ReadsAMissingRunIdAsNullAndIgnoresUnknownKeys) {
  InboxRoot root;
  root.root().write(
      "Local\\Corvantix\\notification-inbox.json",
      R"([{"kind":"pipeline-run-cancelled","timestamp":"2024-03-05T09:08:09.5+02:00",)"
      R"("pipelineId":"p","pipelineName":"P","title":"t","body":"b","seen":true},)"
      R"({"kind":"pipeline-run-complete","timestamp":"2024-03-05T07:08:09Z","pipelineId":"q",)"
      R"("pipelineName":"Q","runId":"r-1","title":"t2","body":"b2"}])");
  const auto entries = read_notification_inbox(root.ctx());
  ASSERT_EQ(entries.size(), 2u);
  // The time is rewritten in UTC: 09:08:09.5 at +02:00 becomes 07:08:09.500Z, with the fraction
  // filled up to three digits. The unknown key "seen" is not carried over.
  EXPECT_EQ(wire::encode(entries[0]),
            R"({"kind":"pipeline-run-cancelled","timestamp":"2024-03-05T07:08:09.500Z",)"
            R"("pipelineId":"p","pipelineName":"P","runId":null,"title":"t","body":"b"})");
  EXPECT_EQ(entries[1].run_id, "r-1");
}

TEST(NotificationInbox, ConsumeHandsOutEachEntryOnce) {
  InboxRoot root;
  FakeLocks locks;
  EXPECT_TRUE(consume_notification_inbox(root.ctx(), locks).empty());
  EXPECT_FALSE(root.ctx().fs->exists(root.local()));  // nothing created for a missing inbox
  // A missing inbox is noticed before the lock is requested, so the common empty case costs no
  // acquisition.
  EXPECT_TRUE(locks.paths().empty());

  for (const char* id : {"a", "b", "c"})
    ASSERT_TRUE(push_notification_inbox(root.ctx(), locks, entry(root.ctx(), id)));
  EXPECT_EQ(run_ids(consume_notification_inbox(root.ctx(), locks)),
            (std::vector<std::string>{"a", "b", "c"}));
  // Consuming empties the list but keeps the file.
  EXPECT_EQ(root.ctx().fs->read_file(root.inbox()).value_or(""), "[]");
  EXPECT_TRUE(consume_notification_inbox(root.ctx(), locks).empty());
  EXPECT_EQ(root.ctx().fs->read_file(root.inbox()).value_or(""), "[]");
}

TEST(NotificationInbox, EntriesThatCouldNotBeClearedComeAgain) {
  InboxRoot root;
  FakeLocks locks;
  ASSERT_TRUE(push_notification_inbox(root.ctx(), locks, entry(root.ctx(), "a")));
  // A folder where the temporary file must go: emptying the inbox fails.
  ASSERT_TRUE(root.ctx().fs->create_directories(root.inbox() + ".tmp"));
  // The entries are handed out even though the clearing failed, so a notification may be seen
  // twice but is not lost.
  EXPECT_EQ(run_ids(consume_notification_inbox(root.ctx(), locks)), std::vector<std::string>{"a"});
  EXPECT_EQ(run_ids(consume_notification_inbox(root.ctx(), locks)), std::vector<std::string>{"a"});
}

TEST(NotificationInbox, WithoutTheCrossProcessLockNothingIsChanged) {
  InboxRoot root;
  FakeLocks good;
  ASSERT_TRUE(push_notification_inbox(root.ctx(), good, entry(root.ctx(), "a")));
  const std::string before = root.ctx().fs->read_file(root.inbox()).value_or("");

  FakeLocks broken("no lock for you");
  Status pushed = push_notification_inbox(root.ctx(), broken, entry(root.ctx(), "b"));
  ASSERT_FALSE(pushed);
  // The message puts the locked path in front of the port's own text.
  EXPECT_EQ(pushed.error(), "lock " + root.inbox() + ": no lock for you");
  // Without the lock the stored entry is held back, unlike the case where just the clearing fails;
  // it stays in the file for a later consume.
  EXPECT_TRUE(consume_notification_inbox(root.ctx(), broken).empty());
  EXPECT_EQ(root.ctx().fs->read_file(root.inbox()).value_or(""), before);
}

TEST(NotificationInbox, AnUncreatableDataFolderIsReported) {
  InboxRoot root;
  // A file named "Local" stands where the data folder's parent belongs, so the folder cannot be
  // created.
  root.root().write("Local", "a file where the folder should be");
  FakeLocks locks;
  Status pushed = push_notification_inbox(root.ctx(), locks, entry(root.ctx(), "a"));
  ASSERT_FALSE(pushed);
  // rfind from position 0 tests for a prefix; the rest of the message comes from the file system
  // and is left open.
  EXPECT_EQ(pushed.error().rfind("create " + root.data_dir() + ": ", 0), 0u) << pushed.error();
  // The folder is created before the lock is taken, so this failure must leave no acquisition
  // behind.
  EXPECT_TRUE(locks.paths().empty());
}

TEST(NotificationInbox, TimestampsShowTheFewestFractionDigits) {
  struct Case {
    long long ns;
    std::string text;
  };
  // The fraction grows in groups of three digits and is left out at zero: 5,000,000 ns gives .005,
  // 5,000 ns gives .000005, and 500 ns needs all nine digits.
  const Case cases[] = {
      {0, "2024-03-05T07:08:09Z"},
      {5'000'000, "2024-03-05T07:08:09.005Z"},
      {5'000, "2024-03-05T07:08:09.000005Z"},
      {500, "2024-03-05T07:08:09.000000500Z"},
  };
  for (const Case& c : cases) {
    InboxRoot root;
    // The clock has to be replaced before `entry` is called, because the timestamp is taken from
    // the context when the entry is made.
    root.ctx().clock = std::make_unique<testing::FixedClock>(testing::sample_instant(c.ns));
    const std::string json = wire::encode(entry(root.ctx(), "r"));
    EXPECT_NE(json.find("\"timestamp\":\"" + c.text + "\""), std::string::npos) << json;
  }
}

}  // namespace
}  // namespace corvantix::inbox
