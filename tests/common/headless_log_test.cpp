// The headless log: where it lies, what one entry looks like, and that standard
// error always gets the message.
#include "common/headless_log.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/fake_ports.h"
#include "support/temp_root.h"

namespace corvantix {
namespace {

using platform::KnownFolder;

// Standard error in text mode on Windows turns a line feed into a carriage return and line feed;
// dropping the carriage returns lets one expected text serve both systems.
std::string without_cr(std::string text) {
  std::erase(text, '\r');
  return text;
}

// A temporary root whose local application-data folder is `Local`, whose clock stands
// still at `at`, and whose data folder exists.
void prepare(testing::TempRoot& root, platform::TimePoint at, bool create_data_dir = true) {
  root.ctx().folders = std::make_unique<testing::FixedFolders>(
      std::map<KnownFolder, std::string>{{KnownFolder::LocalAppData, root.path("Local")}});
  root.ctx().clock = std::make_unique<testing::FixedClock>(at);
  // Without this step the folder of the log is missing and opening the log fails, which one test
  // below needs. A failed ASSERT here leaves only this helper, and the calling test goes on.
  if (create_data_dir) {
    ASSERT_TRUE(root.ctx().fs->create_directories(root.path("Local\\Corvantix")));
  }
}

TEST(LogFilePath, LiesDirectlyInTheDataFolder) {
  platform::Context ctx;
  ctx.folders = std::make_unique<testing::FixedFolders>(
      std::map<KnownFolder, std::string>{{KnownFolder::LocalAppData, "C:\\U\\Local"}});
  EXPECT_EQ(log_file_path(ctx), "C:\\U\\Local\\Corvantix\\headless.log");
}

// With no base folder the path becomes relative, starting at ".", instead of being empty or an
// error.
TEST(LogFilePath, UsesTheCurrentFolderWhenLocalAppDataIsUnresolved) {
  platform::Context ctx;
  ctx.folders = std::make_unique<testing::FixedFolders>(std::map<KnownFolder, std::string>{});
  EXPECT_EQ(log_file_path(ctx), ".\\Corvantix\\headless.log");
}

// 123'999'999 ns must give .123 and not .124. Rounding up the last instant of 2024 would even
// carry through every field into the next year. The other rows check that short numbers are padded
// with zeros.
TEST(FormatLogTime, CutsTheFractionToMilliseconds) {
  struct Case {
    platform::LocalTime t;
    std::string text;
  } cases[] = {
      {{2024, 3, 5, 7, 8, 9, 123'999'999}, "2024-03-05 07:08:09.123"},
      {{2024, 12, 31, 23, 59, 59, 999'999'999}, "2024-12-31 23:59:59.999"},  // no rounding up
      {{2001, 1, 2, 0, 0, 0, 0}, "2001-01-02 00:00:00.000"},
      {{1999, 10, 11, 13, 4, 5, 5'000'000}, "1999-10-11 13:04:05.005"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_log_time(c.t), c.text);
}

// The clock stands still, so both entries carry the same stamp and only their place in the file
// shows the order. Standard error gets the bare message, without the stamp.
TEST(AppendLogLine, AppendsStampedEntriesInCallOrderWithinOneMillisecond) {
  testing::TempRoot root;
  prepare(root, testing::sample_instant(123'999'999));
  ::testing::internal::CaptureStderr();
  append_log_line(root.ctx(), "[headless] first");
  append_log_line(root.ctx(), "second");
  EXPECT_EQ(without_cr(::testing::internal::GetCapturedStderr()), "[headless] first\nsecond\n");
  EXPECT_EQ(root.read("Local\\Corvantix\\headless.log"),
            "[2024-03-05 07:08:09.123] [headless] first\n"
            "[2024-03-05 07:08:09.123] second\n");
}

TEST(AppendLogLine, KeepsWhatIsThereAndWritesLineBreaksOfTheMessageAsTheyAre) {
  testing::TempRoot root;
  prepare(root, testing::sample_instant(0));
  // An entry already in the file shows that the log is opened for appending and not truncated.
  root.write("Local\\Corvantix\\headless.log", "[earlier] entry\n");
  ::testing::internal::CaptureStderr();
  // A line break inside the message is not escaped, so one entry can span several lines of which
  // only the first has a stamp. A reader of the log cannot take each line for an entry.
  append_log_line(root.ctx(), "two\nlines");
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_EQ(root.read("Local\\Corvantix\\headless.log"),
            "[earlier] entry\n[2024-03-05 07:08:09.000] two\nlines\n");
}

TEST(AppendLogLine, WritesStandardErrorEvenWhenTheLogCannotBeOpened) {
  testing::TempRoot root;
  // The data folder is left out on purpose. The writer has to drop the file entry quietly, still
  // echo the message and not create the folder itself.
  prepare(root, testing::sample_instant(0), /*create_data_dir=*/false);
  ::testing::internal::CaptureStderr();
  append_log_line(root.ctx(), "lost in the file");
  EXPECT_EQ(without_cr(::testing::internal::GetCapturedStderr()), "lost in the file\n");
  EXPECT_FALSE(root.ctx().fs->exists(root.path("Local\\Corvantix")));  // nothing created
}

}  // namespace
}  // namespace corvantix
