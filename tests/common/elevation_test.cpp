// The elevation answer: what PowerShell output counts as elevated, and that the
// process asks only once.
#include "common/elevation.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/fake_ports.h"
#include "common/powershell_runner.h"

namespace corvantix {
namespace {

// The whole output has to be the one word once a byte order mark and surrounding white space are
// gone. A second "True" on another line, a longer word or an error text all count as not elevated.
TEST(QueryProcessElevated, TrueOnlyForTheWordTrueInAnyCase) {
  struct Case {
    std::string out;
    bool elevated;
  } cases[] = {
      {"True\r\n", true},
      {"true", true},
      {"TRUE", true},
      {"tRuE", true},
      {"  True  \n", true},
      {"\xEF\xBB\xBFTrue\r\n", true},
      {"False\r\n", false},
      {"", false},
      {"Truely", false},
      {"True\r\nTrue", false},
      {"tru", false},
      {"\xC2\xA0True\xE3\x80\x80", true},  // Unicode white space around it
      {"The term 'x' is not recognized as the name of a cmdlet", false},
  };
  for (const auto& c : cases) {
    platform::Context ctx;
    ctx.powershell = testing::RecordedPowerShell::printing(c.out);
    // PrintToString escapes control characters, so a failing case shows its line breaks and odd
    // bytes.
    EXPECT_EQ(query_process_elevated(ctx), c.elevated) << ::testing::PrintToString(c.out);
  }
}

TEST(QueryProcessElevated, AsksForTheAdministratorRoleOfTheCurrentIdentity) {
  auto ps = testing::RecordedPowerShell::printing("True");
  // The raw pointer is taken before ownership moves into the context, and it stays valid as long
  // as that context lives.
  auto* recorded = ps.get();
  platform::Context ctx;
  ctx.powershell = std::move(ps);
  (void)query_process_elevated(ctx);
  ASSERT_EQ(recorded->requests().size(), 1u);
  EXPECT_EQ(recorded->requests()[0].args.at(1),
            "([Security.Principal.WindowsPrincipal][Security.Principal.WindowsIdentity]::"
            "GetCurrent()).IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator)\n");
}

// A shell that cannot be started gives the same answer as a plain "False", with no error for the
// caller to handle.
TEST(QueryProcessElevated, FalseWhenPowerShellCannotStart) {
  platform::Context ctx;
  ctx.powershell = std::make_unique<testing::RecordedPowerShell>(make_error("cannot start"));
  EXPECT_FALSE(query_process_elevated(ctx));
}

TEST(IsProcessElevated, AsksAtMostOnceAcrossThreads) {
  auto ctx = std::make_unique<platform::Context>();
  auto ps = testing::RecordedPowerShell::printing("True");
  auto* recorded = ps.get();
  ctx->powershell = std::move(ps);
  // is_process_elevated takes no context argument, so the fake has to be installed as the current
  // one before the threads start.
  platform::ScopedContext scoped(std::move(ctx));

  // The elements are char because vector<bool> packs its bits, and threads writing neighbouring
  // elements would then race on one byte.
  std::vector<char> answers(8);
  std::vector<std::thread> threads;
  for (auto& answer : answers) {
    threads.emplace_back([&answer] { answer = is_process_elevated(); });
  }
  // The joins must come before the answers and the request list are read.
  for (auto& t : threads) t.join();
  const bool later = is_process_elevated();

  // An earlier test of this process may have fixed the answer already; either way no
  // call after the first asks PowerShell again.
  const size_t asked = recorded->requests().size();
  ASSERT_LE(asked, 1u);
  for (char a : answers) EXPECT_EQ(static_cast<bool>(a), later);
  // Only when this fake was asked is the answer known to be its "True"; an answer fixed earlier
  // may be either one.
  if (asked == 1) {
    EXPECT_TRUE(later);
  }
}

}  // namespace
}  // namespace corvantix
