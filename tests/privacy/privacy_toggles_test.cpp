// The privacy toggles over the emulated registry: every row hardened and relaxed, a relax
// by deletion that finds no value, and the road of machine-wide rows through a fake
// elevated runner.
#include "privacy/privacy_toggles.h"

#include <gtest/gtest.h>

#include <set>

#ifndef _WIN32
#include "tweaks/registry_ports_root.h"
#endif

namespace corvantix::privacy {
namespace {

TEST(PrivacyCatalogue, HasUniqueIdsAndOnlyTheTwoWritableHives) {
  std::set<std::string_view> ids;
  for (const PrivacyToggleDef& row : privacy_catalogue()) {
    SCOPED_TRACE(std::string(row.id));
    // insert answers false in second for an id that is already in the set.
    EXPECT_TRUE(ids.insert(row.id).second);
    EXPECT_TRUE(row.hive == "HKCU" || row.hive == "HKLM");
    // A negative number is no value to write: in default_value it stands for relaxing by deletion.
    EXPECT_GE(row.hardened_value, 0);
  }
  // A row added or taken out has to change this number too.
  EXPECT_EQ(ids.size(), 26u);
}

#ifndef _WIN32

using elevated::ElevatedResult;
using elevated::ElevatedRunResult;
using elevated::ElevatedTask;

// Passed wherever the toggle has to be written in this process; being called at all fails the
// test.
ElevatedRunResult no_worker(std::vector<ElevatedTask>) {
  ADD_FAILURE() << "the elevated worker was asked";
  return {};
}

class PrivacyToggles : public ::testing::Test {
 protected:
  // Reads the stored number back from the registry itself, independent of what the toggle call
  // answered.
  std::optional<std::int64_t> number(const PrivacyToggleDef& row) {
    return tweaks::read_registry_dword(r_.registry(), row.hive, row.key, row.value_name);
  }
  std::optional<PrivacyToggleState> listed(std::string_view id) {
    for (const PrivacyToggleState& s : read_privacy_toggle_states(r_.registry())) {
      if (s.id == id) return s;
    }
    return std::nullopt;
  }

  // gtest makes a new fixture object for each test, so values, backups and audit lines start
  // afresh.
  testing::RegistryPortsRoot r_;
};

TEST_F(PrivacyToggles, EveryRowHardensAndRelaxesToItsDefaultOrByDeletionAfterABackup) {
  // Counts the rows that are relaxed by deletion, to be compared with the number of backups at the
  // end.
  std::size_t deletions = 0;
  for (const PrivacyToggleDef& row : privacy_catalogue()) {
    SCOPED_TRACE(std::string(row.id));
    ASSERT_TRUE(listed(row.id));
    EXPECT_FALSE(listed(row.id)->hardened);  // absent: not hardened, also for -1 rows
    // The fourth argument says that the process is elevated, so HKLM rows are written directly as
    // well and no_worker stays unasked.
    EXPECT_EQ(set_privacy_toggle(r_.ports(), row.id, true, true, no_worker),
              (PrivacyToggleResult{std::string(row.id), true, true, "ok"}));
    EXPECT_EQ(number(row), row.hardened_value);
    EXPECT_TRUE(listed(row.id)->hardened);
    EXPECT_FALSE(listed(row.id)->default_state);

    EXPECT_EQ(set_privacy_toggle(r_.ports(), row.id, false, true, no_worker),
              (PrivacyToggleResult{std::string(row.id), true, false, "ok"}));
    // Zero or more is written back as a number; below zero the value has to be gone, with an audit
    // line for the deletion.
    if (row.default_value >= 0) {
      EXPECT_EQ(number(row), row.default_value);
    } else {
      ++deletions;
      EXPECT_FALSE(r_.value(row.hive, std::string(row.key), std::string(row.value_name)));
      EXPECT_EQ(r_.audit().back(), "reg-delete-value " + std::string(row.hive) + "\\" +
                                       std::string(row.key) + " ok null");
    }
  }
  // Just the deletions take a backup; hardening a row or writing its default adds none.
  EXPECT_EQ(r_.backups().size(), deletions);
}

TEST_F(PrivacyToggles, RelaxingByDeletionWithTheValueAbsentFailsAfterTheBackup) {
  const PrivacyToggleDef& row = *find_privacy_toggle("feedback-frequency");
  // Key missing: the export fails, no backup.
  EXPECT_EQ(apply_privacy_toggle(r_.ports(), row.id, false),
            (ElevatedResult{false, "Registry write failed"}));
  EXPECT_TRUE(r_.backups().empty());
  // Key there, value absent: the backup is written, the deletion fails.
  ASSERT_TRUE(r_.put("HKCU", std::string(row.key), platform::registry_number_value("Other", 1)));
  // Not elevated this time, yet the worker is not asked, because the row belongs to the user's own
  // hive.
  EXPECT_EQ(set_privacy_toggle(r_.ports(), row.id, false, false, no_worker),
            (PrivacyToggleResult{"feedback-frequency", false, false, "Registry write failed"}));
  // The backup stays although the deletion after it failed.
  EXPECT_EQ(r_.backups().size(), 1u);
}

TEST_F(PrivacyToggles, AHardenedValueStoredAsTextCounts) {
  // A stored text "0" counts as the hardened number, and relaxing writes "1" as text again: the
  // value keeps its type.
  const PrivacyToggleDef& row = *find_privacy_toggle("advertising-id");
  ASSERT_TRUE(r_.put("HKCU", std::string(row.key), platform::registry_text_value("Enabled", "0")));
  EXPECT_TRUE(listed(row.id)->hardened);
  EXPECT_EQ(apply_privacy_toggle(r_.ports(), row.id, false), (ElevatedResult{true, "ok"}));
  EXPECT_EQ(r_.value("HKCU", std::string(row.key), "Enabled"),
            platform::registry_text_value("Enabled", "1"));
}

TEST_F(PrivacyToggles, MachineWideRowsGoToTheWorkerUnlessElevatedAndAnswerItsOutcome) {
  struct Case {
    const char* label;
    ElevatedRunResult ran;
    // Whether the fake runner really writes the value. "declined" writes it and still reports the
    // refusal, so the expected failure shows that the answer comes from the runner's result and
    // not from the registry.
    bool worker_writes;
    PrivacyToggleResult want;
  } cases[] = {
      {"declined",
       ElevatedRunResult{{}, elevated::ElevatedRunError::user_declined()},
       true,
       {"telemetry-allow", false, false, "Elevation cancelled (UAC declined)"}},
      {"no result",
       ElevatedRunResult{},
       false,
       {"telemetry-allow", false, false, "Empty elevated result"}},
      {"the worker's refusal",
       ElevatedRunResult{{{false, "Invalid privacy toggle id length"}}, std::nullopt},
       false,
       {"telemetry-allow", false, false, "Invalid privacy toggle id length"}},
      {"applied",
       ElevatedRunResult{{{true, "ok"}}, std::nullopt},
       true,
       {"telemetry-allow", true, true, "ok"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A root of its own for each case, so that a value written in one does not show in the next.
    testing::RegistryPortsRoot r;
    std::vector<std::vector<ElevatedTask>> asked;
    auto runner = [&](std::vector<ElevatedTask> tasks) {
      asked.push_back(tasks);
      // Does the worker's part through apply_privacy_toggle, the same function that the tests
      // above call directly.
      if (c.worker_writes) EXPECT_TRUE(apply_privacy_toggle(r.ports(), "telemetry-allow", true).ok);
      return c.ran;
    };
    EXPECT_EQ(set_privacy_toggle(r.ports(), "telemetry-allow", true, false, runner), c.want);
    // The runner was called once, with a single task that carries the id and the wanted state.
    EXPECT_EQ(asked, (std::vector<std::vector<ElevatedTask>>{
                         {elevated::SetPrivacyToggle{"telemetry-allow", true}}}));
  }

  testing::RegistryPortsRoot r;
  // Elevated already, so the machine-wide row is written without the worker; its default is the
  // number 3, not a deletion.
  EXPECT_EQ(set_privacy_toggle(r.ports(), "telemetry-allow", false, true, no_worker),
            (PrivacyToggleResult{"telemetry-allow", true, false, "ok"}));
  EXPECT_EQ(tweaks::read_registry_dword(r.registry(), "HKLM",
                                        "SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection",
                                        "AllowTelemetry"),
            3);
  // An unknown id is turned down before the worker is asked. The two functions word the error
  // differently, and both texts are pinned.
  EXPECT_EQ(set_privacy_toggle(r.ports(), "nope", true, false, no_worker),
            (PrivacyToggleResult{"nope", false, false, "unknown id"}));
  EXPECT_EQ(apply_privacy_toggle(r.ports(), "nope", true),
            (ElevatedResult{false, "Unknown privacy id 'nope'"}));
}

#endif

}  // namespace
}  // namespace corvantix::privacy
