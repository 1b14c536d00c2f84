// The tweaks over the emulated registry: every row applied and reverted, the key-based
// row through reg's "add" and the key deletion, a text value kept as text, and the road
// of machine-wide rows through a fake elevated runner.
#include "tweaks/tweaks.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "tweaks/registry_ports_root.h"
#endif

namespace corvantix::tweaks {
namespace {

TEST(TweakCatalogue, HasUniqueIdsThatTheWorkerAcceptsAndOnlyTheTwoWritableHives) {
  std::set<std::string_view> ids;
  for (const TweakDef& row : tweak_catalogue()) {
    SCOPED_TRACE(std::string(row.id));
    // insert reports false for an id already in the set, which is how a duplicate shows.
    EXPECT_TRUE(ids.insert(row.id).second);
    EXPECT_TRUE(row.hive == "HKCU" || row.hive == "HKLM");
    EXPECT_TRUE(std::all_of(row.id.begin(), row.id.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    }));
    // Comparing the two booleans checks both directions: the classic context menu must have no
    // value name, and the other rows must have one.
    EXPECT_EQ(row.value_name.empty(), row.id == kClassicContextMenu);
  }
  // The count is exact, so adding or removing a row means changing this number too.
  EXPECT_EQ(ids.size(), 39u);
}

#ifndef _WIN32

using elevated::ElevatedResult;
using elevated::ElevatedRunResult;
using elevated::ElevatedTask;

// Never called: the rows run in this process.
ElevatedRunResult no_worker(std::vector<ElevatedTask>) {
  // ADD_FAILURE records the failure but does not stop the test. The empty result then lets
  // set_tweak finish; it is the same input as the "no result" case further down.
  ADD_FAILURE() << "the elevated worker was asked";
  return {};
}

class Tweaks : public ::testing::Test {
 protected:
  std::optional<std::int64_t> number(const TweakDef& row) {
    return read_registry_dword(r_.registry(), row.hive, std::string(row.key),
                               std::string(row.value_name));
  }
  // Goes through the full listing, so the answer is the one a reader of the list gets. A missing
  // id fails the test besides returning false; otherwise an EXPECT_FALSE on a misspelt id would
  // pass.
  bool listed_as_applied(std::string_view id) {
    for (const TweakState& s : list_tweak_states(r_.registry())) {
      if (s.id == id) return s.tweaked;
    }
    ADD_FAILURE() << "not listed: " << id;
    return false;
  }

  testing::RegistryPortsRoot r_;
};

// The rows run one after another over a single registry, so audit lines and backups pile up across
// the loop and are compared with the number of deletions at the end.
TEST_F(Tweaks, EveryRowAppliesAndRevertsToItsDefaultOrByDeletionAfterABackup) {
  std::size_t deletions = 0;
  for (const TweakDef& row : tweak_catalogue()) {
    // This row is a key and not a number, so number() and the default value do not fit it; it has
    // its own test below.
    if (row.id == kClassicContextMenu) continue;
    SCOPED_TRACE(std::string(row.id));
    // The second true says the process is elevated, which keeps the HKLM rows in this process and
    // away from no_worker.
    const TweakResult applied = set_tweak(r_.ports(), row.id, true, true, no_worker);
    EXPECT_EQ(applied, (TweakResult{std::string(row.id), true, true, "ok"}));
    EXPECT_EQ(number(row), row.tweaked_value);
    EXPECT_TRUE(listed_as_applied(row.id));

    const TweakResult reverted = set_tweak(r_.ports(), row.id, false, true, no_worker);
    EXPECT_EQ(reverted, (TweakResult{std::string(row.id), true, false, "ok"}));
    EXPECT_FALSE(listed_as_applied(row.id));
    // A negative default_value means that reverting deletes the value; zero or more is the number
    // written back.
    if (row.default_value >= 0) {
      EXPECT_EQ(number(row), row.default_value);
    } else {
      ++deletions;
      EXPECT_FALSE(r_.value(row.hive, std::string(row.key), std::string(row.value_name)));
      EXPECT_EQ(r_.audit().back(), "reg-delete-value " + std::string(row.hive) + "\\" +
                                       std::string(row.key) + " ok null");
    }
  }
  // Equality also proves the reverse: applying a row, or reverting it by writing its default,
  // leaves neither an audit line nor a backup.
  EXPECT_EQ(r_.audit().size(), deletions);
  EXPECT_EQ(r_.backups().size(), deletions);
}

TEST_F(Tweaks, ARevertByDeletionOfAnAbsentValueSucceedsUntouchedAndOfAnyValueDeletesIt) {
  const TweakDef& row = *find_tweak("no-startup-delay");
  // Nothing is stored yet, so the revert has already reached its goal: it answers ok and leaves no
  // trace.
  EXPECT_EQ(apply_tweak(r_.ports(), row.id, false), (ElevatedResult{true, "ok"}));
  EXPECT_TRUE(r_.audit().empty());
  EXPECT_TRUE(r_.backups().empty());

  // Any value goes, not only the tweaked one.
  ASSERT_TRUE(r_.put("HKCU", std::string(row.key),
                     platform::registry_number_value(std::string(row.value_name), 8000)));
  EXPECT_EQ(apply_tweak(r_.ports(), row.id, false), (ElevatedResult{true, "ok"}));
  EXPECT_FALSE(number(row).has_value());
  ASSERT_EQ(r_.backups().size(), 1u);
  // The backup (UTF-16LE, as reg.exe writes it) holds the value that went.
  const std::string wide =
      platform::registry_text_value("", "\"StartupDelayInMSec\"=dword:00001f40").data;
  // registry_text_value serves here as a UTF-16LE encoder. Its data ends in a two-byte terminator
  // that does not follow this text inside the backup, so those bytes are cut before the search.
  // The 8000 stored above appears as hexadecimal 1f40.
  EXPECT_NE(r_.read_backup(r_.backups().front()).find(wide.substr(0, wide.size() - 2)),
            std::string::npos);
}

// The listing compares the number and not the registry type: text "1" and a qword 1 both count as
// applied, while a plain 2 does not. Each put overwrites the same value.
TEST_F(Tweaks, ATweakedValueStoredAsTextOrQwordCountsAsApplied) {
  const TweakDef& row = *find_tweak("show-hidden-files");
  const std::string key(row.key), name(row.value_name);
  ASSERT_TRUE(r_.put("HKCU", key, platform::registry_text_value(name, "1")));
  EXPECT_TRUE(listed_as_applied(row.id));
  ASSERT_TRUE(
      r_.put("HKCU", key, platform::registry_number_value(name, 1, platform::reg_type::qword)));
  EXPECT_TRUE(listed_as_applied(row.id));
  ASSERT_TRUE(r_.put("HKCU", key, platform::registry_number_value(name, 2)));
  EXPECT_FALSE(listed_as_applied(row.id));
}

TEST_F(Tweaks, FastShutdownKeepsTheTextTypeWindowsGivesItAcrossApplyAndRevert) {
  const TweakDef& row = *find_tweak("fast-shutdown");
  const std::string key(row.key), name(row.value_name);
  // Text is seeded first, and the checks below compare whole registry values, type included. A
  // number 2000 in place of the text "2000" would therefore fail.
  ASSERT_TRUE(r_.put("HKLM", key, platform::registry_text_value(name, "5000")));
  EXPECT_EQ(set_tweak(r_.ports(), row.id, true, true, no_worker),
            (TweakResult{"fast-shutdown", true, true, "ok"}));
  EXPECT_EQ(r_.value("HKLM", key, name), platform::registry_text_value(name, "2000"));
  EXPECT_EQ(set_tweak(r_.ports(), row.id, false, true, no_worker),
            (TweakResult{"fast-shutdown", true, false, "ok"}));
  EXPECT_EQ(r_.value("HKLM", key, name), platform::registry_text_value(name, "5000"));
}

TEST_F(Tweaks, TheClassicContextMenuIsItsKeyMadeByRegAddAndDeletedAloneAfterABackup) {
  const TweakDef& row = *find_tweak(kClassicContextMenu);
  const std::string key(row.key);
  // Cuts the last path segment to get the parent key. The revert must remove the child and leave
  // this parent standing.
  const std::string clsid = key.substr(0, key.rfind('\\'));
  EXPECT_FALSE(listed_as_applied(row.id));
  // Elevation is false here, yet no_worker must stay unused, because the row lives in HKCU.
  EXPECT_EQ(set_tweak(r_.ports(), row.id, true, false, no_worker),
            (TweakResult{std::string(row.id), true, true, "ok"}));
  EXPECT_EQ(r_.value("HKCU", key, ""), platform::registry_text_value("", ""));

  // Whatever the default value holds, the key's existence counts.
  ASSERT_TRUE(r_.put("HKCU", key, platform::registry_number_value("", 3)));
  EXPECT_TRUE(listed_as_applied(row.id));

  EXPECT_EQ(set_tweak(r_.ports(), row.id, false, false, no_worker),
            (TweakResult{std::string(row.id), true, false, "ok"}));
  EXPECT_FALSE(r_.key_exists("HKCU", key));
  EXPECT_TRUE(r_.key_exists("HKCU", clsid));
  // The whole list is compared, so applying must have added no audit line and the revert exactly
  // one.
  EXPECT_EQ(r_.audit(), std::vector<std::string>{"reg-delete-key HKCU\\" + key + " ok null"});
  EXPECT_EQ(r_.backups().size(), 1u);

  // Reverting again finds no key to back up.
  EXPECT_EQ(set_tweak(r_.ports(), row.id, false, false, no_worker),
            (TweakResult{std::string(row.id), false, false, "Registry write failed"}));
}

TEST_F(Tweaks, MachineWideRowsGoToTheWorkerUnlessElevatedAndAnswerItsOutcome) {
  const TweakDef& row = *find_tweak("long-paths");
  // `ran` is what the fake runner answers and `want` what set_tweak must make of it. In "declined"
  // the fake does write the value, yet the wanted state is still not tweaked: the answer follows
  // the runner's outcome, not a fresh look at the registry. In the last case a failure followed by
  // a success counts as success.
  struct Case {
    const char* label;
    ElevatedRunResult ran;
    bool worker_writes;  // the fake stands for a worker that applied it
    TweakResult want;
  } cases[] = {
      {"declined",
       ElevatedRunResult{{}, elevated::ElevatedRunError::user_declined()},
       true,
       {"long-paths", false, false, "Elevation cancelled (UAC declined)"}},
      {"no result",
       ElevatedRunResult{},
       false,
       {"long-paths", false, false, "Empty elevated result"}},
      {"the worker's refusal",
       ElevatedRunResult{{{false, "Invalid tweak id characters"}}, std::nullopt},
       false,
       {"long-paths", false, false, "Invalid tweak id characters"}},
      {"the last result counts",
       ElevatedRunResult{{{false, "first"}, {true, "ok"}}, std::nullopt},
       true,
       {"long-paths", true, true, "ok"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Hides nothing from the fixture but starts each case on its own root, so a value written by
    // one case cannot reach the next.
    testing::RegistryPortsRoot r;
    std::vector<std::vector<ElevatedTask>> asked;
    // Records the batch before answering, so the check after the call can demand exactly one
    // request holding exactly one task.
    auto runner = [&](std::vector<ElevatedTask> tasks) {
      asked.push_back(tasks);
      if (c.worker_writes) EXPECT_TRUE(apply_tweak(r.ports(), "long-paths", true).ok);
      return c.ran;
    };
    EXPECT_EQ(set_tweak(r.ports(), row.id, true, false, runner), c.want);
    EXPECT_EQ(asked,
              (std::vector<std::vector<ElevatedTask>>{{elevated::SetTweak{"long-paths", true}}}));
  }

  // Elevated, the same row changes here; an HKCU row never asks.
  testing::RegistryPortsRoot r;
  EXPECT_EQ(set_tweak(r.ports(), row.id, true, true, no_worker),
            (TweakResult{"long-paths", true, true, "ok"}));
  EXPECT_EQ(set_tweak(r.ports(), "show-file-extensions", true, false, no_worker).ok, true);
  // An unknown id is turned down before the worker is asked, even without elevation. apply_tweak,
  // which the fake worker calls, words its own refusal differently.
  EXPECT_EQ(set_tweak(r.ports(), "no-such-tweak", true, false, no_worker),
            (TweakResult{"no-such-tweak", false, false, "unknown id"}));
  EXPECT_EQ(apply_tweak(r.ports(), "no-such-tweak", true),
            (ElevatedResult{false, "Unknown tweak id 'no-such-tweak'"}));
}

TEST_F(Tweaks, ListingMarksTheMachineWideRowsAsNeedingAdministratorRights) {
  const auto states = list_tweak_states(r_.registry());
  ASSERT_EQ(states.size(), tweak_catalogue().size());
  for (std::size_t i = 0; i < states.size(); ++i) {
    // The list must keep the catalogue's order, since both are walked by the same index.
    EXPECT_EQ(states[i].id, tweak_catalogue()[i].id);
    EXPECT_EQ(states[i].requires_admin, tweak_catalogue()[i].hive == "HKLM") << states[i].id;
    EXPECT_FALSE(states[i].tweaked);
  }
  // Pins the full JSON text, including field names and their order. The adjacent raw strings join
  // without line breaks, and the text depends on which row comes first in the catalogue.
  EXPECT_EQ(wire::encode(states.front()),
            R"({"id":"show-file-extensions","label":"Show file extensions","description":)"
            R"("Always display file extensions in Explorer (HideFileExt = 0). Recommended - )"
            R"(helps spot disguised executables.","category":"Explorer","tweaked":false,)"
            R"("impact":"low","requiresAdmin":false})");
}

#endif

}  // namespace
}  // namespace corvantix::tweaks
