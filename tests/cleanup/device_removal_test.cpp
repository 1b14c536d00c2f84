// Device removal: the instance id is checked as the elevated worker checks it, pnputil
// runs by its full path in an elevated process, otherwise one task goes to the elevated
// worker, and one audit line is written either way.
#include "cleanup/device_removal.h"

#include <gtest/gtest.h>

#include "cleanup/cleanup_fixture.h"
#include "wire/json.h"

namespace corvantix::cleanup {
namespace {

using platform::ProcessOutput;
using testing::CleanupRoot;
using testing::InProcessLocks;
using testing::RecordingBin;

// Answers every run with `answer` and keeps what it was asked to run.
class AnsweringLauncher final : public platform::ProcessLauncher {
 public:
  // `run` hands out a copy of the stored answer, so a test may run the same launcher several times
  // and get the same outcome each time.
  explicit AnsweringLauncher(Result<ProcessOutput> answer) : answer_(std::move(answer)) {}
  Result<ProcessOutput> run(const platform::ProcessSpec& spec) const override {
    runs_.push_back(spec);
    return answer_;
  }
  Result<std::unique_ptr<platform::ChildProcess>> start(const platform::ProcessSpec&,
                                                        platform::LineHandler,
                                                        platform::LineHandler) const override {
    // Only `run` can succeed here. The other two ways to start a process return an error, so a
    // removal that went through them would surface as "not used".
    return make_error("not used");
  }
  Result<std::uint32_t> spawn_detached(const platform::ProcessSpec&) const override {
    return make_error("not used");
  }
  bool kill_tree(std::uint32_t) const override { return false; }
  std::optional<std::string> find_in_path(const std::string&) const override {
    return std::nullopt;
  }
  // Tests compare the program with this exact result. `find_in_path` finds nothing, so a lookup by
  // bare name cannot yield the expected path.
  std::string system_program(const std::string& name) const override {
    return "C:\\Windows\\System32\\" + name;
  }
  const std::vector<platform::ProcessSpec>& runs() const { return runs_; }

 private:
  Result<ProcessOutput> answer_;
  mutable std::vector<platform::ProcessSpec> runs_;
};

class DeviceRemoval : public ::testing::Test {
 protected:
  RemovalPorts ports() { return RemovalPorts{root_.ctx(), bin_, locks_}; }

  // Puts a new launcher into the context, which owns it. The returned reference ends with the next
  // call of `answering`, which destroys the launcher it replaces.
  const AnsweringLauncher& answering(Result<ProcessOutput> answer) {
    auto launcher = std::make_unique<AnsweringLauncher>(std::move(answer));
    // Taken before the move empties `launcher`. The object itself stays where it is on the heap,
    // so the reference remains good.
    const AnsweringLauncher& seen = *launcher;
    root_.ctx().processes = std::move(launcher);
    return seen;
  }

  // Flattens the newest audit line into "action target ok|failed error", with a missing error
  // spelled "null". An absent or unparsable line gives "none" or "bad line", which match no
  // expected text.
  std::string last_audit() {
    const std::vector<std::string> lines = root_.audit_lines();
    if (lines.empty()) return "none";
    auto v = wire::parse_json(lines.back());
    if (!v) return "bad line";
    return v->at("action").get<std::string>() + " " + v->at("target").get<std::string>() + " " +
           (v->at("ok").get<bool>() ? "ok" : "failed") + " " +
           (v->at("error").is_null() ? "null" : v->at("error").get<std::string>());
  }

  // Must stay ahead of `bin_`, whose initializer calls into this root and which keeps a reference
  // to its context.
  CleanupRoot root_;
  InProcessLocks locks_;
  RecordingBin bin_{root_.ctx(), root_.path("holding")};
};

TEST(InstanceIdCheck, LengthSwitchesAndCharacters) {
  struct Case {
    std::string id;
    std::optional<std::string> problem;
  };
  // Pairs on both sides of each limit: 256 characters pass and 257 fail; blank (0x20) and ~ (0x7E)
  // pass, while tab (0x09), DEL (0x7F) and the two UTF-8 bytes C3 A9 fail. A double quote is
  // refused although it is printable.
  const Case cases[] = {
      {"USB\\VID_046D&PID_C52B\\6&1A2B3C4D&0&2", std::nullopt},
      {std::string(256, 'A'), std::nullopt},
      {"has blank and ~", std::nullopt},
      {"", "Invalid instance id length"},
      {std::string(257, 'A'), "Invalid instance id length"},
      {"/remove-device", "Instance id must not start with a switch character"},
      {"-force", "Instance id must not start with a switch character"},
      {"USB\\\"x\" /force", "Invalid instance id characters"},
      {"USB\\x\ty", "Invalid instance id characters"},
      {"USB\\\xC3\xA9", "Invalid instance id characters"},
      {"USB\\x\x7F", "Invalid instance id characters"},
  };
  for (const Case& c : cases) EXPECT_EQ(instance_id_problem(c.id), c.problem) << c.id;
}

TEST_F(DeviceRemoval, ElevatedRunsPnputilByItsFullPathWithTheTrimmedIdAsOneArgument) {
  const AnsweringLauncher& launcher = answering(ProcessOutput{0, "Device removed.", {}});
  // The outer blanks are dropped only for pnputil; the result and the audit line keep the id as
  // given. The blank before "Sub" has to survive inside the single argument.
  const std::string id = "  PCI\\VEN_8086&DEV_1234 Sub\\3&11583659&0&10 ";
  EXPECT_EQ(remove_pnp_device_item(ports(), id, true, nullptr),
            (DeleteResult{id, true, std::nullopt, 0}));
  ASSERT_EQ(launcher.runs().size(), 1u);
  EXPECT_EQ(launcher.runs()[0].program, "C:\\Windows\\System32\\pnputil.exe");
  EXPECT_EQ(launcher.runs()[0].args,
            (std::vector<std::string>{"/remove-device",
                                      "PCI\\VEN_8086&DEV_1234 Sub\\3&11583659&0&10", "/force"}));
  EXPECT_EQ(last_audit(), "pnp-remove " + id + " ok null");
}

TEST_F(DeviceRemoval, PnputilFailuresAreTheAnswer) {
  struct Case {
    Result<ProcessOutput> answer;
    std::string message;
  };
  // A launch error is passed on as it is. After a non-zero exit, standard output and standard
  // error are joined by a line feed and only the outer whitespace is trimmed, hence the "\r\n\n"
  // left in the middle of the second message.
  const Case cases[] = {
      {make_error("The system cannot find the file specified."),
       "The system cannot find the file specified."},
      {ProcessOutput{5, "Failed to remove the device.\r\n", "Access is denied.\r\n"},
       "Failed to remove the device.\r\n\nAccess is denied."},
      {ProcessOutput{1, "", "  only the error  "}, "only the error"},
  };
  for (const Case& c : cases) {
    answering(c.answer);
    EXPECT_EQ(remove_device_with_pnputil(root_.ctx(), "USB\\X"),
              (ElevatedResult{false, c.message}));
    EXPECT_EQ(remove_pnp_device_item(ports(), "USB\\X", true, nullptr),
              (DeleteResult{"USB\\X", false, c.message, 0}));
    // The second message contains line breaks, yet must still be one line of the log: a raw break
    // would split the record and give "bad line" here.
    EXPECT_EQ(last_audit(), "pnp-remove USB\\X failed " + c.message);
  }
}

// Stands in for run_elevated_tasks: keeps the tasks it is handed and answers `answer`.
struct FakeWorker {
  elevated::ElevatedRunResult answer;
  std::vector<elevated::ElevatedTask> handed;
  // The runner captures `this`, so the worker must outlive it. Tasks are appended over calls, so a
  // second call would show up in `handed`.
  elevated::ElevatedTaskRunner runner() {
    return [this](std::vector<elevated::ElevatedTask> tasks) {
      handed.insert(handed.end(), tasks.begin(), tasks.end());
      return answer;
    };
  }
};

TEST_F(DeviceRemoval, NotElevatedOneTaskGoesToTheWorkerAndItsFirstResultIsTheOutcome) {
  using elevated::ElevatedRunError;
  using elevated::ElevatedRunResult;
  struct Case {
    const char* label;
    ElevatedRunResult answer;
    bool ok;
    std::optional<std::string> error;
  };
  // In the second case a later success must not hide the first result's failure. An empty result
  // list counts as a failure even when the run reports no error.
  const Case cases[] = {
      {"removed", {{{true, "Removed"}}, std::nullopt}, true, std::nullopt},
      {"the first of several",
       {{{false, "Access is denied."}, {true, "x"}}, std::nullopt},
       false,
       "Access is denied."},
      {"no result at all", {{}, std::nullopt}, false, std::string(kEmptyElevatedResult)},
      {"a declined prompt",
       {{}, ElevatedRunError::user_declined()},
       false,
       "Elevation cancelled (UAC declined)"},
      {"a worker failure",
       {{}, ElevatedRunError::worker_failed(3)},
       false,
       "Elevated worker exited with code 3"},
  };
  // Would answer with success, so only the check after the loop reveals a pnputil run from the
  // process that is not elevated.
  const AnsweringLauncher& launcher = answering(ProcessOutput{0, {}, {}});
  for (const Case& c : cases) {
    // A new worker for each case, so that `handed` holds the tasks of this case alone.
    FakeWorker worker{c.answer, {}};
    const std::string id = " USB\\VID_1 ";
    EXPECT_EQ(remove_pnp_device_item(ports(), id, false, worker.runner()),
              (DeleteResult{id, c.ok, c.error, 0}))
        << c.label;
    EXPECT_EQ(worker.handed,
              std::vector<elevated::ElevatedTask>{elevated::RemovePnpDevice{"USB\\VID_1"}})
        << c.label;
    // `c.error` is read only for failed cases, each of which has a text.
    EXPECT_EQ(last_audit(), "pnp-remove " + id + (c.ok ? " ok null" : " failed " + *c.error))
        << c.label;
  }
  EXPECT_TRUE(launcher.runs().empty());
}

TEST_F(DeviceRemoval, ABadIdIsRefusedWithoutPnputilOrThePrompt) {
  struct Case {
    std::string id;
    bool elevated;
    std::string error;
  };
  // The switch check applies whether elevated or not. Three blanks are trimmed to an empty id, so
  // they fail on length.
  const Case cases[] = {
      {"/USB", false, "Instance id must not start with a switch character"},
      {"/USB", true, "Instance id must not start with a switch character"},
      {"   ", true, "Invalid instance id length"},
  };
  const AnsweringLauncher& launcher = answering(ProcessOutput{0, {}, {}});
  // Both fakes would report success, so an id that slipped past the check would come back as ok.
  // They are shared by all cases, and the checks after the loop cover every one.
  FakeWorker worker{{{{true, "Removed"}}, std::nullopt}, {}};
  for (const Case& c : cases) {
    EXPECT_EQ(remove_pnp_device_item(ports(), c.id, c.elevated, worker.runner()),
              (DeleteResult{c.id, false, c.error, 0}));
    EXPECT_EQ(last_audit(), "pnp-remove " + c.id + " failed " + c.error);
  }
  EXPECT_TRUE(launcher.runs().empty());
  EXPECT_TRUE(worker.handed.empty());
}

TEST_F(DeviceRemoval, TheWorkersHandlerRunsPnputilWithTheIdItIsHanded) {
  const AnsweringLauncher& launcher = answering(ProcessOutput{0, "Device removed.", {}});
  elevated::TaskHandlers handlers;
  register_device_removal_handler(handlers);
  const elevated::TaskRunContext run{root_.ctx(), "C:\\T\\t.json"};
  // The text is the handler's own "Removed", not the "Device removed." that pnputil printed.
  EXPECT_EQ(handlers.run(run, elevated::RemovePnpDevice{"PCI\\X"}),
            (ElevatedResult{true, "Removed"}));
  ASSERT_EQ(launcher.runs().size(), 1u);
  EXPECT_EQ(launcher.runs()[0].args,
            (std::vector<std::string>{"/remove-device", "PCI\\X", "/force"}));
  // The handler writes no audit line. `remove_pnp_device_item` writes it in the process that
  // asked, so a line from here would record the same removal twice.
  EXPECT_TRUE(root_.audit_lines().empty());
}

}  // namespace
}  // namespace corvantix::cleanup
