// The readings of /proc files: real lines, names with blanks and parentheses, and texts
// that are not of the file's form.
#include "platform/linux/proc_files.h"

#include <gtest/gtest.h>

#include <string>

namespace corvantix::platform::linux_standin {
namespace {

// Feeds fixed texts to the parsers of /proc files, so the results do not depend on the running
// machine. The stat parser must find its fields behind a process name that contains blanks and
// parentheses. The others pick one value out of a text and give nothing when it is absent,
// malformed or too large.
TEST(ProcStat, ReadsTheFieldsAfterTheLastParenthesis) {
  const auto stat = parse_proc_stat(
      "4242 (my (odd) name) T 17 4242 4242 0 -1 4194560 120 0 0 0 7 3 0 0 20 0 1 0 123456 "
      "1000000 200 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 2 0 0 0 0 0\n");
  ASSERT_TRUE(stat);
  EXPECT_EQ(stat->state, 'T');
  EXPECT_EQ(stat->parent_pid, 17u);
  EXPECT_EQ(stat->user_ticks, 7u);
  EXPECT_EQ(stat->system_ticks, 3u);
  EXPECT_EQ(stat->start_ticks, 123456u);
}

TEST(ProcStat, RefusesTextsOfAnotherForm) {
  // These are, in turn, no text, no parentheses, too few fields, a two-letter state, a parent id
  // that is no number, one of 2^32 that is just past 32 bits, and parentheses in the wrong order.
  for (const char* text :
       {"", "4242 name S 1", "4242 (a) S 1 2 3",
        "4242 (a) SS 1 4242 4242 0 -1 1 1 0 0 0 7 3 0 0 20 0 1 0 5",
        "4242 (a) S x 4242 4242 0 -1 1 1 0 0 0 7 3 0 0 20 0 1 0 5",
        "4242 (a) S 4294967296 4242 4242 0 -1 1 1 0 0 0 7 3 0 0 20 0 1 0 5", ") ("}) {
    EXPECT_FALSE(parse_proc_stat(text)) << text;
  }
}

TEST(ProcFiles, ReadTheirOneLine) {
  // The Uid line holds four ids, and the first, the real one, is taken: 1000, not 0.
  EXPECT_EQ(parse_status_uid("Name:\tx\nUid:\t1000\t0\t0\t0\nGid:\t5\n"), 1000u);
  EXPECT_FALSE(parse_status_uid("Name:\tx\nGid:\t5\n"));
  EXPECT_FALSE(parse_status_uid("Uid:\t-1\t0\n"));
  // The result is in bytes: 16318156 kB × 1024 = 16709791744.
  EXPECT_EQ(parse_mem_total("MemTotal:       16318156 kB\nMemFree: 1 kB\n"), 16318156ull * 1024);
  EXPECT_FALSE(parse_mem_total("MemTotal: 12 MB\n"));
  // The number itself fits in 64 bits, but multiplied by 1024 it would overflow, so it is refused.
  EXPECT_FALSE(parse_mem_total("MemTotal: 18446744073709551615 kB\n"));
  EXPECT_EQ(parse_boot_time("cpu 1 2 3\nbtime 1700000000\nprocesses 3\n"), 1700000000u);
  EXPECT_FALSE(parse_boot_time("cpu 1 2 3\n"));
  // The second number is the resident size, in pages.
  EXPECT_EQ(parse_statm_resident("2000 512 300 10 0 400 0\n"), 512u);
  EXPECT_FALSE(parse_statm_resident("2000\n"));
}

}  // namespace
}  // namespace corvantix::platform::linux_standin
