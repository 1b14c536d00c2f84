// The worker: its exit codes and diagnostics, the checks of each task before its owner
// runs it, one result per task in order, and the files it trusts and writes.
#include "elevated/worker.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/fake_ports.h"
#include "core/winpath.h"
#include "elevated/health_shell.h"
#include "elevated/task_validation.h"
#include "platform/hashing.h"
#include "support/temp_root.h"
#ifndef _WIN32
#include "platform/linux/standin.h"
#endif

namespace corvantix::elevated {
namespace {

// Drives the worker in process over a temporary root and checks its exit code, its diagnostic
// line, the result file and which handlers ran. The fixture writes a task file under this name,
// hashes the text and hands path and digest to run_elevated_worker, whose handlers only record
// what they receive. A request passes the checks of elevation, file name, digest, encoding, JSON
// and version before a task runs. Then each task is validated before its handler sees it. The last
// tests call the validation and the health shell directly, the latter with a recording launcher in
// place of real processes.
constexpr const char* kName = "corvantix-elev-0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b.json";

// Handlers that answer "<kind> ran: <fields>" and keep what they were handed.
TaskHandlers recording_handlers(std::vector<std::string>& ran) {
  TaskHandlers handlers;
  // The handlers keep a reference to the vector, so it must outlive them and stay at the same
  // address.
  handlers.on<RemovePnpDevice>([&ran](const TaskRunContext&, const RemovePnpDevice& t) {
    ran.push_back("removePnpDevice " + t.instance_id);
    return ElevatedResult{true, "Removed"};
  });
  // This answer differs from the validation message, so a result shows whether a refusal came from
  // the handler or from the check before it.
  handlers.on<RemoveDriver>([&ran](const TaskRunContext&, const RemoveDriver& t) {
    ran.push_back("removeDriver " + t.published_name);
    return ElevatedResult{false, "driver in use"};
  });
  // The name of the task file is recorded too, which lets a test see that the worker passes the
  // path on to the handler.
  handlers.on<RemoveLanguagePack>([&ran](const TaskRunContext& run, const RemoveLanguagePack& t) {
    ran.push_back("removeLanguagePack " + t.code + " from " + winpath::file_name(run.task_file));
    return ElevatedResult{true, "gone"};
  });
  return handlers;
}

class Worker : public ::testing::Test {
 protected:
  std::string task_path() { return root_.path(kName); }
  // Returns the digest of exactly the text it wrote, so a test that passes it on gets past the
  // digest check.
  std::string write_task(const std::string& text) {
    root_.write(kName, text);
    return digest_of(text);
  }
  std::string digest_of(const std::string& text) {
    return platform::to_hex(platform::sha256_of(*root_.ctx().hashing, text));
  }
  WorkerExit run(std::optional<std::string> digest, bool elevated = true) {
    // The view points into the digest parameter, which lives until this call returns. An absent
    // digest stays absent and does not become an empty string.
    std::optional<std::string_view> given;
    if (digest) given = *digest;
    return run_elevated_worker(root_.ctx(), elevated, handlers_, task_path(), given);
  }
  // "none" stands for a result file that is missing or cannot be read; no real result has that
  // text.
  std::string result_file() {
    return root_.ctx().fs->read_file(elevated_result_path(task_path())).value_or("none");
  }

  testing::TempRoot root_;
  // Declared before handlers_ because members are built in this order and destroyed in reverse, so
  // the vector exists for as long as the handlers refer to it.
  std::vector<std::string> ran_;
  TaskHandlers handlers_ = recording_handlers(ran_);
};

TEST_F(Worker, ExitCodesAndTheirLines) {
  const std::string empty = R"({"version":2,"tasks":[]})";
  struct Case {
    const char* label;
    // An absent content is not the same as an empty file: without it no task file is written at
    // all.
    std::optional<std::string> content;  // none: no task file
    bool give_digest;
    bool elevated;
    int code;
    std::string line;
  };
  // The rows follow the order of the checks, and each gets past the earlier ones. The row that is
  // not elevated has a valid file and digest and still ends with 2. The byte 0xFF cannot occur in
  // UTF-8, but its digest matches, so that row reaches the encoding check. The unknown kind fails
  // in the parser with 4, while version 1 parses and is refused afterwards with 5.
  const Case cases[] = {
      {"not elevated: nothing is read", empty, true, false, 2,
       "elevated-worker: not elevated, refusing to run"},
      {"no task file", std::nullopt, false, true, 3, "elevated-worker: cannot read tasks: "},
      {"no digest", empty, false, true, 3,
       "elevated-worker: cannot read tasks: the task file does not match its digest"},
      {"not UTF-8", std::string("{\"version\":2,\xFF"), true, true, 3,
       "elevated-worker: cannot read tasks: stream did not contain valid UTF-8"},
      {"not a request", R"({"version":2,"tasks":[{"kind":"nope"}]})", true, true, 4,
       "elevated-worker: invalid tasks JSON: unknown variant `nope`, expected one of "
       "`createRestorePoint`, `removeAppxAllUsers`, `setPrivacyToggle`, `setServiceEnabled`, "
       "`compactDiskImage`, `removeDriver`, `removePnpDevice`, `runMaintenanceTask`, "
       "`runHealthShell`, `setTweak`, `readForensic`, `removeLanguagePack` at line 1 column 36"},
      {"version 1", R"({"version":1,"tasks":[]})", true, true, 5,
       "elevated-worker: protocol version mismatch (got 1, want 2)"},
      {"an empty batch", empty, true, true, 0, ""},
  };
  // The rows share one root, so the files of the row before are removed first. Both results are
  // dropped because a missing file is normal here.
  for (const Case& c : cases) {
    (void)root_.ctx().fs->remove_file(task_path());
    (void)root_.ctx().fs->remove_file(elevated_result_path(task_path()));
    std::optional<std::string> digest;
    if (c.content) digest = write_task(*c.content);
    const WorkerExit done = run(c.give_digest ? digest : std::nullopt, c.elevated);
    EXPECT_EQ(done.code, c.code) << c.label;
    // Without a task file the text after the prefix is not pinned, so only the start of the line
    // is compared.
    if (c.code == 3 && !c.content) {
      EXPECT_TRUE(done.diagnostic.starts_with(c.line)) << c.label << ": " << done.diagnostic;
    } else {
      EXPECT_EQ(done.diagnostic, c.line) << c.label;
    }
    // A result file appears only with exit code 0. After any other code the diagnostic is the only
    // answer.
    EXPECT_EQ(result_file(), c.code == 0 ? R"({"version":2,"results":[]})" : "none") << c.label;
    // The temporary result must be gone in every case, also after a successful run.
    EXPECT_FALSE(root_.ctx().fs->exists(elevated_temp_result_path(task_path()))) << c.label;
  }
}

TEST_F(Worker, ATaskFileSwappedAfterItsDigestWasTakenIsNotRun) {
  // Both texts are valid requests that differ only in the device id, so nothing but the digest can
  // tell them apart.
  const std::string digest =
      digest_of(R"({"version":2,"tasks":[{"kind":"removePnpDevice","instance_id":"USB\\A"}]})");
  write_task(R"({"version":2,"tasks":[{"kind":"removePnpDevice","instance_id":"USB\\EVIL"}]})");
  const WorkerExit done = run(digest);
  EXPECT_EQ(done.code, 3);
  EXPECT_EQ(done.diagnostic,
            "elevated-worker: cannot read tasks: the task file does not match its digest");
  // The mismatch is found before any handler is called, so neither device is touched.
  EXPECT_TRUE(ran_.empty());
  EXPECT_EQ(result_file(), "none");
}

TEST_F(Worker, OnlyATaskFileNameAsTheClientMakesItIsRead) {
  const std::string text = R"({"version":2,"tasks":[]})";
  // In turn: no prefix, upper-case digits, one digit too few, an extra suffix and an underscore in
  // place of the first dash.
  const char* names[] = {
      "tasks.json",
      "corvantix-elev-0F1E2D3C-4B5A-4978-8A6B-5C4D3E2F1A0B.json",
      "corvantix-elev-0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0.json",
      "corvantix-elev-0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b.json.bak",
      "corvantix-elev-0f1e2d3c_4b5a-4978-8a6b-5c4d3e2f1a0b.json",
  };
  for (const char* name : names) {
    const std::string path = root_.write(name, text);
    // Called directly because run() takes its path from task_path(). Elevation and digest are
    // right, which leaves the name as the only ground for refusal.
    const WorkerExit done =
        run_elevated_worker(root_.ctx(), true, handlers_, path, digest_of(text));
    EXPECT_EQ(done.code, 3) << name;
    EXPECT_EQ(done.diagnostic,
              "elevated-worker: cannot read tasks: not a task file name: " + std::string(name));
    EXPECT_FALSE(root_.ctx().fs->exists(elevated_result_path(path))) << name;
  }
  // The counterpart: the name used by the other tests is accepted, so the refusals above do not
  // come from a check that refuses everything.
  EXPECT_TRUE(is_task_file_name(kName));
}

TEST_F(Worker, ThreeTasksWithTheMiddleOneRefusedGiveThreeResultsInOrder) {
  // The first id has a space on each side, and the handler below receives it without them. The
  // second name is refused for its upper-case letters.
  const std::string digest =
      write_task(R"({"version":2,"tasks":[{"kind":"removePnpDevice","instance_id":" USB\\A "},)"
                 R"({"kind":"removeDriver","published_name":"OEM12.INF","force":false},)"
                 R"({"kind":"removeLanguagePack","code":"en-US"}]})");
  const WorkerExit done = run(digest);
  // A refused task does not fail the run. The exit code tells that the batch was processed, and
  // each outcome stands in the result file.
  EXPECT_EQ(done.code, 0) << done.diagnostic;
  EXPECT_EQ(result_file(), R"({"version":2,"results":[{"ok":true,"message":"Removed"},)"
                           R"({"ok":false,"message":"Invalid published-name format: OEM12.INF"},)"
                           R"({"ok":true,"message":"gone"}]})");
  // There is no entry for removeDriver: the refusal came from the validation, and the third task
  // ran all the same.
  EXPECT_EQ(ran_,
            (std::vector<std::string>{"removePnpDevice USB\\A",
                                      std::string("removeLanguagePack en-US from ") + kName}));
}

TEST_F(Worker, AKindWithoutItsOwnerAnswersThatItIsNotAvailable) {
  // No handler is registered for setTweak. The second task still gets the message about its id,
  // which shows that validation comes before the search for a handler.
  const std::string digest =
      write_task(R"({"version":2,"tasks":[{"kind":"setTweak","id":"menu-delay","apply":true},)"
                 R"({"kind":"setTweak","id":"bad id","apply":true}]})");
  EXPECT_EQ(run(digest).code, 0);
  EXPECT_EQ(
      result_file(),
      R"({"version":2,"results":[{"ok":false,"message":"setTweak is not available in this build"},)"
      R"({"ok":false,"message":"Invalid tweak id characters"}]})");
}

TEST_F(Worker, AnEntryAtTheTemporaryResultNameRefusesTheWrite) {
  const std::string digest = write_task(R"({"version":2,"tasks":[]})");
  // The temporary file must be new: an entry that already has its name ends the run with code 7,
  // and its content stays as it was.
  root_.write(std::string(kName) + ".result.tmp", "planted");
  const WorkerExit done = run(digest);
  EXPECT_EQ(done.code, 7);
  EXPECT_TRUE(done.diagnostic.starts_with("elevated-worker: cannot write result: "))
      << done.diagnostic;
  EXPECT_EQ(root_.read(std::string(kName) + ".result.tmp"), "planted");
  // No result appears under the final name either, so a reader cannot take the old content for an
  // answer.
  EXPECT_EQ(result_file(), "none");
}

#ifndef _WIN32
TEST_F(Worker, APlantedLinkAtTheTemporaryResultNameLeavesItsTargetUntouched) {
  const std::string digest = write_task(R"({"version":2,"tasks":[]})");
  const std::string target = root_.write("precious.txt", "keep me");
  // std::filesystem works on host paths, while the worker's paths are in Windows form, so both
  // ends of the link are translated.
  const auto host = [&](const std::string& p) {
    return platform::linux_standin::to_host(root_.host_root(), p);
  };
  // If the worker opened this name for plain writing, the system would follow the link and
  // overwrite precious.txt.
  std::filesystem::create_symlink(host(target), host(elevated_temp_result_path(task_path())));
  const WorkerExit done = run(digest);
  EXPECT_EQ(done.code, 7);
  EXPECT_TRUE(done.diagnostic.starts_with("elevated-worker: cannot write result: "))
      << done.diagnostic;
  EXPECT_EQ(root_.read("precious.txt"), "keep me");
  EXPECT_EQ(result_file(), "none");
}

TEST_F(Worker, ATaskFileThatIsALinkOrHasASecondLinkIsNotRead) {
  const std::string text = R"({"version":2,"tasks":[]})";
  const std::string real = root_.write("real.json", text);
  const auto host = [&](const std::string& p) {
    return platform::linux_standin::to_host(root_.host_root(), p);
  };
  std::filesystem::create_symlink(host(real), host(task_path()));
  // The digest fits the content behind the link, so the refusal comes from the kind of file and
  // not from its bytes.
  WorkerExit done = run(digest_of(text));
  EXPECT_EQ(done.code, 3);
  EXPECT_TRUE(done.diagnostic.starts_with("elevated-worker: cannot read tasks: "))
      << done.diagnostic;

  // remove() deletes the link itself and not its target, so real.json is still there for the hard
  // link.
  std::filesystem::remove(host(task_path()));
  // Now two names share one file. A hard link looks like a regular file, so only the link count of
  // 2 gives it away.
  std::filesystem::create_hard_link(host(real), host(task_path()));
  done = run(digest_of(text));
  EXPECT_EQ(done.code, 3);
  EXPECT_EQ(done.diagnostic, "elevated-worker: cannot read tasks: the file has more than one link");
  EXPECT_EQ(result_file(), "none");
}
#endif

ReadForensic forensic_read(std::string artifact_id) {
  // The request is nested one level down, so this helper sets the artifact id and leaves the rest
  // at its defaults, which lets the table name a forensic task in one expression.
  ReadForensic task;
  task.request.artifact_id = std::move(artifact_id);
  return task;
}

TEST(ElevatedTaskValidation, EachKindIsCheckedBeforeItRuns) {
  const std::string restart = "shutdown /r /t 60 /c \"Corvantix: restart in 60s\"";
  struct Case {
    ElevatedTask task;
    // Holds the exact refusal text; an absent value means that the task may run.
    std::optional<std::string> refusal;
  };
  // Length limits are tried at their edge: a description of 240 characters passes and 241 is
  // refused. Driver names and device ids are trimmed first, so " oem12.inf " passes and three
  // spaces count as an empty id. Health shell targets are compared as they stand, so a trailing
  // space, a lower-case drive letter or text added at the end is refused. The .vhdx extension may
  // be in any letter case, but oem names may not. A language code starts with two or three
  // lower-case letters, so "fil" passes and "english" does not.
  const Case cases[] = {
      {CreateRestorePoint{std::string(240, 'd')}, std::nullopt},
      {CreateRestorePoint{""}, "Invalid restore point description length"},
      {CreateRestorePoint{std::string(241, 'd')}, "Invalid restore point description length"},
      {RemoveAppxAllUsers{std::string(129, 'b')}, "Invalid bloatware id length"},
      {SetPrivacyToggle{"", true}, "Invalid privacy toggle id length"},
      {SetServiceEnabled{"Windows Search-1.x_y", true}, std::nullopt},
      {SetServiceEnabled{std::string(81, 's'), true}, "Invalid service name length"},
      {SetServiceEnabled{"svc;rm", true}, "Invalid service name characters"},
      {CompactDiskImage{"C:\\vm\\Disk.VHDX"}, std::nullopt},
      {CompactDiskImage{"C:\\vm\\disk.vhd"}, "Only .vhdx images are supported"},
      {RemoveDriver{" oem12.inf ", false}, std::nullopt},
      {RemoveDriver{"OEM12.INF", false}, "Invalid published-name format: OEM12.INF"},
      {RemoveDriver{"oem.inf", false}, "Invalid published-name format: oem.inf"},
      {RemoveDriver{"oem12.inf.bak", false}, "Invalid published-name format: oem12.inf.bak"},
      {RemoveDriver{"oem1234567890.inf", false},
       "Invalid published-name format: oem1234567890.inf"},
      {RemovePnpDevice{"/remove"}, "Instance id must not start with a switch character"},
      {RemovePnpDevice{"USB\\\"x"}, "Invalid instance id characters"},
      {RemovePnpDevice{"USB\\\xC3\xA9"}, "Invalid instance id characters"},
      {RemovePnpDevice{"   "}, "Invalid instance id length"},
      {RunMaintenanceTask{"sfc-scan"}, std::nullopt},
      {RunMaintenanceTask{std::string(65, 'm')}, "Invalid maintenance task id length"},
      {RunMaintenanceTask{"sfc scan"}, "Invalid maintenance task id characters"},
      {RunHealthShell{restart}, std::nullopt},
      {RunHealthShell{"cmd /c start \"\" cmd /k chkdsk D:"}, std::nullopt},
      {RunHealthShell{"cmd /c start \"\" cmd /k chkdsk d:"},
       "rejected health shell target: cmd /c start \"\" cmd /k chkdsk d:"},
      {RunHealthShell{"cmd /c start \"\" cmd /k chkdsk CD:"},
       "rejected health shell target: cmd /c start \"\" cmd /k chkdsk CD:"},
      {RunHealthShell{"cmd /c start \"\" cmd /k chkdsk C: "},
       "rejected health shell target: cmd /c start \"\" cmd /k chkdsk C: "},
      {RunHealthShell{restart + " & calc"}, "rejected health shell target: " + restart + " & calc"},
      {SetTweak{std::string(129, 't'), true}, "Invalid tweak id length"},
      {SetTweak{"a/b", true}, "Invalid tweak id characters"},
      {forensic_read("usb-history"), std::nullopt},
      {forensic_read("Lnk"), "invalid forensic request: artifact_id contains invalid char 'L'"},
      {RemoveLanguagePack{"en-US"}, std::nullopt},
      {RemoveLanguagePack{"fil"}, std::nullopt},
      {RemoveLanguagePack{"zh-Hant-TW"}, std::nullopt},
      {RemoveLanguagePack{"EN-us"}, "not a BCP-47 locale code: EN-us"},
      {RemoveLanguagePack{"e"}, "not a BCP-47 locale code: e"},
      {RemoveLanguagePack{"en-"}, "not a BCP-47 locale code: en-"},
      {RemoveLanguagePack{"en--us"}, "not a BCP-47 locale code: en--us"},
      {RemoveLanguagePack{"english"}, "not a BCP-47 locale code: english"},
      {RemoveLanguagePack{"en-" + std::string(29, 'a')},
       "not a BCP-47 locale code: en-" + std::string(29, 'a')},
  };
  for (const Case& c : cases) {
    // Comparing the optionals covers both directions: a task that should pass must give no text,
    // and a refusal must match word for word.
    EXPECT_EQ(validate_elevated_task(c.task), c.refusal)
        << task_kind(c.task) << " " << wire::encode(c.task);
  }
}

TEST(HealthShell, EachAllowedTargetStartsItsProgramDetachedInTheWindowsFolder) {
  struct Case {
    std::string target;
    std::string program;
    std::vector<std::string> args;
  };
  // The quoted restart text becomes one argument without its quotes. The "" after start becomes an
  // empty argument that has to stay, because start takes its first quoted argument as the window
  // title. The inner cmd and chkdsk are replaced by full System32 paths, so the search path does
  // not decide which program starts.
  const Case cases[] = {
      {"shutdown /r /t 60 /c \"Corvantix: restart in 60s\"",
       "C:\\Windows\\System32\\shutdown.exe",
       {"/r", "/t", "60", "/c", "Corvantix: restart in 60s"}},
      {"cmd /c start \"\" cmd /k chkdsk E:",
       "C:\\Windows\\System32\\cmd.exe",
       {"/c", "start", "", "C:\\Windows\\System32\\cmd.exe", "/k",
        "C:\\Windows\\System32\\chkdsk.exe", "E:"}},
  };
  for (const Case& c : cases) {
    testing::TempRoot root;
    auto launcher = std::make_unique<testing::RecordingLauncher>();
    // The reference is taken before the pointer is moved into the context. The move passes on
    // ownership but leaves the object where it is, so the reference stays valid while root lives.
    const testing::RecordingLauncher& seen = *launcher;
    root.ctx().processes = std::move(launcher);
    const std::string windows = root.ctx().env->get("SystemRoot").value_or("C:\\Windows");
    EXPECT_EQ(spawn_health_shell(root.ctx(), c.target),
              (ElevatedResult{true, "Spawned: " + c.target}));
    // Asserted, since the lines below read the first entry and an empty list would be read out of
    // range.
    ASSERT_EQ(seen.started().size(), 1u);
    EXPECT_EQ(seen.started()[0].program, c.program);
    EXPECT_EQ(seen.started()[0].args, c.args);
    EXPECT_EQ(seen.started()[0].working_dir, windows);
  }
}

TEST(HealthShell, AFailedStartAndAnUnmappedTargetAreTheAnswer) {
  testing::TempRoot root;
  // A launcher built with a text fails each start with it, so no real program is needed to reach
  // the error branch.
  root.ctx().processes = std::make_unique<testing::RecordingLauncher>("Access is denied.");
  EXPECT_EQ(spawn_health_shell(root.ctx(), "cmd /c start \"\" cmd /k chkdsk C:"),
            (ElevatedResult{
                false, "Failed to spawn 'cmd /c start \"\" cmd /k chkdsk C:': Access is denied."}));
  // The same failing launcher is still in place, yet its text is absent from the answer: an
  // unmapped target is refused before any start is tried. spawn_health_shell does this on its own,
  // without a call to the task validation.
  EXPECT_EQ(spawn_health_shell(root.ctx(), "calc"),
            (ElevatedResult{false, "Unmapped elevated shell target: calc"}));
}

}  // namespace
}  // namespace corvantix::elevated
