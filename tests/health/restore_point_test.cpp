// Restore points: the script's outputs as the fake Windows PowerShell prints them, the
// description as PowerShell itself reads the literal, the cut to 240 code points, and the
// worker's road with a fake elevated runner.
#include "health/restore_point.h"

#include <gtest/gtest.h>

#include <chrono>

#include "common/fake_ports.h"
#include "support/fake_powershell.h"
#include "support/powershell_literal_reader.h"
#include "support/temp_root.h"

namespace corvantix::health {
namespace {

using elevated::ElevatedRunError;
using elevated::ElevatedRunResult;
using elevated::ElevatedTask;

const platform::TimePoint kAt =
    std::chrono::sys_days(std::chrono::year(2026) / 12 / 14) + std::chrono::hours(16);

class RestorePoint : public ::testing::Test {
 protected:
  // A fixed clock lets the tests compare created_at as an exact string.
  void SetUp() override { root_.ctx().clock = std::make_unique<testing::FixedClock>(kAt); }

  // Elevated, so the script runs in this process.
  RestorePointResult here(std::string_view description) {
    const RestorePointPorts ports{root_.ctx(), [] { return true; },
                                  [](std::vector<ElevatedTask>) -> ElevatedRunResult {
                                    // ADD_FAILURE is used because the lambda returns a value,
                                    // which rules out the ASSERT macros; the empty result after it
                                    // lets the call finish.
                                    ADD_FAILURE() << "the worker was asked";
                                    return {};
                                  }};
    return make_restore_point(ports, description);
  }
  // Not elevated: the worker answers `worker` and the tasks handed over are kept.
  RestorePointResult through_worker(std::string_view description, ElevatedRunResult worker) {
    // The runner captures the worker parameter by reference, which holds because it is called
    // before this function returns.
    const RestorePointPorts ports{root_.ctx(), [] { return false; },
                                  [&](std::vector<ElevatedTask> tasks) {
                                    // Each call replaces the tasks of the one before, so a loop
                                    // over several calls can still expect exactly one task after
                                    // each.
                                    handed_over_ = std::move(tasks);
                                    return worker;
                                  }};
    return make_restore_point(ports, description);
  }

  testing::TempRoot root_;
  std::vector<ElevatedTask> handed_over_;
};

TEST_F(RestorePoint, TheScriptsOutputBecomesOkAndTheMessage) {
  struct Case {
    const char* rule;
    std::string recording;
    bool ok;
    std::string message;
  };
  // Prefixes are removed only while they follow each other directly. "ERR:ERR: The service..."
  // loses both, but in "ERR: ERR:  " a blank follows the first, so the second stays and trimming
  // leaves "ERR:". When nothing remains, the fallback text is used.
  const Case cases[] = {
      {"OK", "OK", true, "Restore point 'Before x' created."},
      {"OK after white space", "\n  OK\n", true, "Restore point 'Before x' created."},
      {"ERR: twice", "ERR:ERR: The service cannot be started", false,
       "The service cannot be started"},
      {"ERR: alone", "ERR:", false, std::string(kRestorePointFallback)},
      {"ERR: and blanks", "ERR: ERR:  ", false, "ERR:"},
      {"a warning line stays as it is", "WARNING: A new system restore point cannot be created",
       false, "WARNING: A new system restore point cannot be created"},
      {"no output", "#exit 1", false, std::string(kRestorePointFallback)},
  };
  for (const Case& c : cases) {
    // Each row gets its own root and fake, so an answer recorded for one row cannot serve the
    // next.
    testing::TempRoot root;
    root.ctx().clock = std::make_unique<testing::FixedClock>(kAt);
    testing::FakePowerShell fake(root);
    // The skip leaves the whole test, not just this row.
    if (!fake.installed()) GTEST_SKIP() << "it would replace the system's own PowerShell";
    fake.answer_when("restore", "Checkpoint-Computer", c.recording);
    // The runner can stay empty because the elevation check answers true and the script then runs
    // in this process.
    const RestorePointPorts ports{root.ctx(), [] { return true; }, {}};
    EXPECT_EQ(make_restore_point(ports, "Before x"),
              (RestorePointResult{c.ok, c.message, "2026-12-14T16:00:00Z"}))
        << c.rule;
  }
}

// Calls the script step directly, without ports. Its result carries just the flag and the message,
// since created_at is added by make_restore_point.
TEST_F(RestorePoint, WithoutPowerShellTheMessageIsTheFallback) {
  EXPECT_EQ(create_system_restore_point(root_.ctx(), "x"),
            (elevated::ElevatedResult{false, std::string(kRestorePointFallback)}));
}

// PowerShell accepts the curly quotes U+2018, U+2019, U+201A and U+201B as single quotes, so each
// of them has to be escaped in a single-quoted literal, as the plain apostrophe does. Inside such
// a literal the $( ) and the backtick are ordinary text. Reading the literal back by PowerShell's
// rules shows that the value survives unchanged.
TEST_F(RestorePoint, TheDescriptionReachesCheckpointComputerByteForByte) {
  testing::FakePowerShell fake(root_);
  if (!fake.installed()) GTEST_SKIP() << "it would replace the system's own PowerShell";
  fake.answer_when("restore", "Checkpoint-Computer", "OK");
  // Each of the quote characters that would end the literal, and what would run inside
  // a double-quoted text.
  const std::string description =
      "Corvantix: removing driver O'Brien\xE2\x80\x99s \xE2\x80\x98x\xE2\x80\x9A\xE2\x80\x9B "
      "$(Remove-Item C:\\x) `n; exit";
  EXPECT_EQ(here(description),
            (RestorePointResult{true, "Restore point '" + description + "' created.",
                                "2026-12-14T16:00:00Z"}));
  // Fatal on purpose, because the next line indexes the first script.
  ASSERT_EQ(fake.scripts().size(), 1u);
  const std::string script = fake.scripts()[0];
  const std::string before = "Checkpoint-Computer -Description ";
  const std::size_t at = script.find(before);
  ASSERT_NE(at, std::string::npos) << script;
  // Reading starts right behind the parameter name and its blank, where the opening quote has to
  // be.
  const std::optional<testing::ReadLiteral> literal =
      testing::read_powershell_literal(script, at + before.size());
  ASSERT_TRUE(literal.has_value()) << script;
  EXPECT_EQ(literal->value, description);
  // Comparing everything after the literal shows that no part of the description ended up as code.
  // It also pins the two outputs the reader depends on: OK on success and a text starting with
  // "ERR: " from the catch block.
  EXPECT_EQ(script.substr(literal->end),
            " -RestorePointType 'MODIFY_SETTINGS'\n  Write-Output 'OK'\n"
            "} catch {\n  Write-Output ('ERR: ' + $_.Exception.Message)\n}\n");
  // The registry value that allows a point at any time is set to 0 first.
  EXPECT_NE(script.find("-Name 'SystemRestorePointCreationFrequency' -Value 0 -Type DWord"),
            std::string::npos);
}

// The text has 300 characters in 600 bytes, and the cut keeps 240 characters in 480 bytes. A cut
// at 240 bytes would keep just 120 characters, and with an odd limit it would split one in half.
TEST_F(RestorePoint, TheDescriptionIsCutTo240CodePointsBeforeAnythingElse) {
  std::string long_text;
  for (int i = 0; i < 300; ++i) long_text += "\xC3\xBC";  // ü, two bytes each
  std::string cut;
  for (int i = 0; i < 240; ++i) cut += "\xC3\xBC";
  // The result is ignored; what counts is that the task handed to the worker already holds the
  // shortened text.
  through_worker(long_text, {{{true, "done"}}, std::nullopt});
  ASSERT_EQ(handed_over_.size(), 1u);
  EXPECT_EQ(handed_over_[0], ElevatedTask(elevated::CreateRestorePoint{cut}));
}

TEST_F(RestorePoint, TheWorkersAnswerBecomesTheResult) {
  struct Case {
    const char* rule;
    ElevatedRunResult worker;
    bool ok;
    std::string message;
  };
  // A run error supplies the message itself. Otherwise the last result decides both flag and
  // message, so {true, "first"} followed by {false, "last"} is a failure saying "last". An empty
  // list without an error still counts as a failure and has its own message.
  const Case cases[] = {
      {"its one result",
       {{{true, "Restore point 'd' created."}}, std::nullopt},
       true,
       "Restore point 'd' created."},
      {"the last of several", {{{true, "first"}, {false, "last"}}, std::nullopt}, false, "last"},
      {"an empty list", {{}, std::nullopt}, false, "Empty elevated result"},
      {"a declined prompt",
       {{}, ElevatedRunError::user_declined()},
       false,
       "Elevation cancelled (UAC declined)"},
      {"a worker that failed",
       {{}, ElevatedRunError::worker_failed(3)},
       false,
       "Elevated worker exited with code 3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(through_worker("d", c.worker),
              (RestorePointResult{c.ok, c.message, "2026-12-14T16:00:00Z"}))
        << c.rule;
    ASSERT_EQ(handed_over_.size(), 1u) << c.rule;
    // The task is the same whatever the worker answers, because it is handed over before the
    // answer exists.
    EXPECT_EQ(handed_over_[0], ElevatedTask(elevated::CreateRestorePoint{"d"})) << c.rule;
  }
}

TEST_F(RestorePoint, CreatedAtIsTakenWhenTheAttemptHasEnded) {
  const RestorePointPorts ports{
      root_.ctx(), [] { return false; },
      [this](std::vector<ElevatedTask>) {
        // Time moves on while the worker runs. A created_at read before the call would show 16:00
        // instead of 16:03.
        root_.ctx().clock = std::make_unique<testing::FixedClock>(kAt + std::chrono::minutes(3));
        return ElevatedRunResult{{{true, "ok"}}, std::nullopt};
      }};
  EXPECT_EQ(make_restore_point(ports, "d").created_at, "2026-12-14T16:03:00Z");
}

}  // namespace
}  // namespace corvantix::health
