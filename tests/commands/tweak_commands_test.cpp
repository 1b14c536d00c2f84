// The tweak and privacy commands through the command driver as a child process, over the
// stand-in registry of the test's root: listings in catalogue order, a change read back
// from the registry, the backups and the audit lines; machine-wide rows through the
// stand-in's elevated worker.
#include <gtest/gtest.h>

#include "commands/driver_harness.h"
#include "common/data_dir.h"
#include "core/text.h"
#include "core/winpath.h"
#include "platform/registry.h"
#include "privacy/privacy_catalogue.h"
#include "tweaks/registry_dword.h"
#include "tweaks/tweak_catalogue.h"
#include "wire/json.h"

namespace corvantix::testing {
namespace {

#ifndef _WIN32

// The "ok" value of the reply with this id.
wire::Json reply(const ChildRun& run, int id) {
  // Replies of one run may come in any order, so the line is found by its id and not by its place.
  // Lines that do not parse, or that carry no id, are passed over.
  for (const std::string& line : run.out) {
    auto v = wire::parse_json(line);
    if (v && v->contains("id") && v->at("id") == id) {
      // A reply that carries "err" instead of "ok" fails the test here and yields a null value, so
      // the caller's own comparison fails as well.
      EXPECT_TRUE(v->contains("ok")) << line;
      return v->contains("ok") ? v->at("ok") : wire::Json();
    }
  }
  ADD_FAILURE() << "no reply " << id;
  return {};
}

// Turns audit.log into one short string for each entry, "action target ok" or "action target
// failed error", in file order. A missing data folder or log gives an empty list, so the mismatch
// shows up in the caller's comparison.
std::vector<std::string> audit_actions(TempRoot& root) {
  std::vector<std::string> out;
  auto dir = data_dir(root.ctx());
  if (!dir) return out;
  auto text = root.ctx().fs->read_file(winpath::join(*dir, "audit.log"));
  if (!text) return out;
  for (const std::string& line : split_collect(*text, '\n')) {
    if (line.empty()) continue;
    auto v = wire::parse_json(line);
    if (!v) continue;
    // A null error adds nothing, not even a space: a good entry ends in "ok", while an unknown id
    // gives "privacy-harden no-such failed unknown id".
    out.push_back(v->at("action").get<std::string>() + " " + v->at("target").get<std::string>() +
                  " " + (v->at("ok").get<bool>() ? "ok" : "failed") +
                  (v->at("error").is_null() ? "" : " " + v->at("error").get<std::string>()));
  }
  return out;
}

// Background commands of one driver run may end in any order, so each change that
// leaves an audit line runs on its own.
ChildRun run_one(TempRoot& root, const std::string& request) {
  // Exit code 0 is expected even when the change itself fails, since the run with the unknown id
  // goes through here too; the outcome of a command stands in its reply.
  ChildRun run = run_driver_child(root, {request});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return run;
}

TEST(TweakCommands, ListInCatalogueOrderAndChangeTheStandInRegistryWithAuditLines) {
  TempRoot root;
  // These three requests can share one child because none of them leaves an audit line: two only
  // list, and the third is refused for want of its "apply" argument.
  ChildRun run = run_driver_child(
      root, {R"({"id":1,"cmd":"list_tweaks","args":{}})",
             R"({"id":2,"cmd":"list_privacy_toggles","args":{}})",
             R"({"id":7,"cmd":"set_tweak","args":{"id":"show-file-extensions"}})"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The order of these four runs matters, because the audit lines are later compared in sequence
  // and the relax has to find the value that the harden before it wrote.
  const ChildRun applied = run_one(
      root, R"({"id":3,"cmd":"set_tweak","args":{"id":"show-file-extensions","apply":true}})");
  run_one(
      root,
      R"({"id":4,"cmd":"set_privacy_toggle","args":{"id":"feedback-frequency","harden":true}})");
  const ChildRun relaxed = run_one(
      root,
      R"({"id":5,"cmd":"set_privacy_toggle","args":{"id":"feedback-frequency","harden":false}})");
  const ChildRun unknown =
      run_one(root, R"({"id":6,"cmd":"set_privacy_toggle","args":{"id":"no-such","harden":true}})");

  const wire::Json tweaks = reply(run, 1);
  // The sizes are asserted first, so the loop below cannot index past the end of the catalogue.
  ASSERT_EQ(tweaks.size(), tweaks::tweak_catalogue().size());
  for (std::size_t i = 0; i < tweaks.size(); ++i) {
    EXPECT_EQ(tweaks[i].at("id"), tweaks::tweak_catalogue()[i].id);
  }
  const wire::Json toggles = reply(run, 2);
  ASSERT_EQ(toggles.size(), privacy::privacy_catalogue().size());
  for (std::size_t i = 0; i < toggles.size(); ++i) {
    EXPECT_EQ(toggles[i].at("id"), privacy::privacy_catalogue()[i].id);
  }
  // Comparing the dumped text pins the field names and their order as well as the values. The
  // inner "ok" is the outcome of the change, apart from the outer "ok" that reply() has already
  // taken off.
  EXPECT_EQ(reply(applied, 3).dump(),
            R"({"id":"show-file-extensions","ok":true,"tweaked":true,"message":"ok"})");
  EXPECT_EQ(reply(relaxed, 5).dump(),
            R"({"id":"feedback-frequency","ok":true,"hardened":false,"message":"ok"})");
  // An unknown id is still an answered request, with an inner "ok" of false, unlike the missing
  // argument below, which gets an "err" reply.
  EXPECT_EQ(reply(unknown, 6).dump(),
            R"({"id":"no-such","ok":false,"hardened":false,"message":"unknown id"})");
  bool refused = false;
  // rfind with position 0 can match only at the start of the line, so this is a prefix test.
  for (const std::string& line : run.out) refused |= line.rfind("{\"id\":7,\"err\":", 0) == 0;
  EXPECT_TRUE(refused) << "a missing argument is refused";

  // A registry object opened here over the same host root reads what the child processes left
  // behind, so the changes must have outlived them.
  auto registry = platform::linux_standin::make_registry(root.host_root());
  EXPECT_EQ(tweaks::read_registry_dword(
                *registry, "HKCU",
                "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced", "HideFileExt"),
            0);
  // No value at all is expected after the relax; one that had been reset to some number would fail
  // here.
  EXPECT_EQ(tweaks::read_registry_dword(*registry, "HKCU", "SOFTWARE\\Microsoft\\Siuf\\Rules",
                                        "NumberOfSIUFInPeriod"),
            std::nullopt);
  // The relax leaves two lines, the deletion of the registry value and then the toggle itself. The
  // unknown id is audited as a failure, while request 7 leaves no trace.
  EXPECT_EQ(
      audit_actions(root),
      (std::vector<std::string>{
          "tweak-apply show-file-extensions ok", "privacy-harden feedback-frequency ok",
          "reg-delete-value HKCU\\SOFTWARE\\Microsoft\\Siuf\\Rules ok",
          "privacy-relax feedback-frequency ok", "privacy-harden no-such failed unknown id"}));
  auto backups = root.ctx().fs->list_dir(winpath::join(*data_dir(root.ctx()), "registry-backups"));
  ASSERT_TRUE(backups);
  // The four runs leave a single backup, named after the key and value that the relax deleted,
  // with the backslashes of the path turned into underscores.
  ASSERT_EQ(backups->size(), 1u);
  EXPECT_NE(backups->front().name.find("HKCU_SOFTWARE_Microsoft_Siuf_Rules__NumberOfSIUFInPeriod"),
            std::string::npos);
}

// The requests and replies have the same shape as for the per-user rows; what differs is that the
// change lands under HKLM.
TEST(TweakCommands, AMachineWideChangeRunsInTheElevatedWorker) {
  TempRoot root;
  const ChildRun tweak =
      run_one(root, R"({"id":1,"cmd":"set_tweak","args":{"id":"long-paths","apply":true}})");
  const ChildRun toggle = run_one(
      root, R"({"id":2,"cmd":"set_privacy_toggle","args":{"id":"telemetry-allow","harden":true}})");
  EXPECT_EQ(reply(tweak, 1).dump(),
            R"({"id":"long-paths","ok":true,"tweaked":true,"message":"ok"})");
  EXPECT_EQ(reply(toggle, 2).dump(),
            R"({"id":"telemetry-allow","ok":true,"hardened":true,"message":"ok"})");
  auto registry = platform::linux_standin::make_registry(root.host_root());
  EXPECT_EQ(
      tweaks::read_registry_dword(
          *registry, "HKLM", "SYSTEM\\CurrentControlSet\\Control\\FileSystem", "LongPathsEnabled"),
      1);
  // One line for each change is expected, so handing the work to the worker must not add a second
  // one.
  EXPECT_EQ(audit_actions(root), (std::vector<std::string>{"tweak-apply long-paths ok",
                                                           "privacy-harden telemetry-allow ok"}));
}

#endif

}  // namespace
}  // namespace corvantix::testing
