// Compacting one virtual disk: fakes at the programs' paths (PowerShell 7, Windows
// PowerShell, wsl, diskpart) record their arguments, and the fake diskpart keeps the
// script it was given and cuts the disk as the real one would shrink it. The command's
// sizes and elevated hand-off go through the worker's own table in this process.
#include "disk/disk_compaction.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/elevated_handlers.h"
#include "core/winpath.h"
#include "elevated/worker.h"
#include "support/fake_powershell.h"
#include "support/powershell_literal_reader.h"

namespace corvantix::disk {
namespace {

// Checks compaction at two levels by planting fake programs, writing their answers next to them,
// running one compaction and reading back what they recorded. The earlier tests call compact_vhdx
// with a CompactTools that carries the program paths, the clock and the write probe, so a test can
// swap one part. The later ones enter through compact_disk_image, where the elevated flag and the
// runner settle whether the work happens in this process or is handed over. Answers must be in
// place before the run, and loops that look at a record clear it between rounds.
constexpr std::uint64_t kTenMiB = 10'485'760;

// Owns the planted programs and their side files (.calls, .answer, .script, .shrink). Tests may
// overwrite tools_ freely, because cleanup goes by the paths remembered in installed_.
class Compaction : public ::testing::Test {
 protected:
  void SetUp() override {
    const platform::ProcessLauncher& processes = *root_.ctx().processes;
    tools_ = system_compact_tools(root_.ctx());
    // The optional must hold a path before the loop below dereferences it; the made-up name also
    // keeps the tests independent of an installed PowerShell 7.
    tools_.pwsh = processes.system_program("pwsh-fake.exe");
    // The disk counts as released at the first try, so tests that don't study the wait don't sit
    // through it.
    tools_.opens_for_writing = [](const std::string&) { return true; };
    for (const std::string* program :
         {&tools_.wsl, &*tools_.pwsh, &tools_.windows_powershell, &tools_.diskpart}) {
      if (!testing::put_test_program(root_, "fake_vdisk_tool", *program)) {
        GTEST_SKIP() << "it would replace the system's own programs";
      }
      // Recorded after the planting succeeded, so a skip halfway leaves TearDown with just the
      // programs it has to take back.
      installed_.push_back(*program);
    }
  }
  void TearDown() override {
    for (const std::string& program : installed_) {
      testing::take_back_test_program(root_, program);
      for (const char* suffix : {".calls", ".answer", ".script", ".shrink"}) {
        (void)root_.ctx().fs->remove_file(program + suffix);
      }
    }
  }

  // Sets the length by resizing an empty file, so no ten megabytes are written. The checks are
  // EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
  std::string disk(const std::string& relative, std::uint64_t size = kTenMiB) {
    const std::string path = root_.path(relative);
    EXPECT_TRUE(root_.ctx().fs->create_directories(winpath::parent(path)));
    EXPECT_TRUE(root_.ctx().fs->write_file(path, ""));
    std::filesystem::resize_file(testing::host_path(root_, path), size);
    return path;
  }
  void answer(const std::string& program, const std::string& recording) {
    ASSERT_TRUE(root_.ctx().fs->write_file(program + ".answer", recording));
  }
  void shrink_to(std::uint64_t size) {
    ASSERT_TRUE(root_.ctx().fs->write_file(tools_.diskpart + ".shrink", std::to_string(size)));
  }
  // A missing record reads as an empty string, which is how the tests express that a program was
  // not started.
  std::string calls(const std::string& program) {
    return root_.ctx().fs->read_file(program + ".calls").value_or("");
  }
  bool script_left_behind() { return root_.ctx().fs->exists(diskpart_script_path(root_.ctx())); }

  testing::TempRoot root_;
  CompactTools tools_;
  std::vector<std::string> installed_;
};

TEST_F(Compaction, OptimizeVhdOutputDecidesAndDiskpartIsTheFallback) {
  struct Case {
    const char* rule;
    const char* pwsh;      // answer of PowerShell 7
    const char* diskpart;  // answer of diskpart
    // Without a value the fake diskpart leaves the disk's size alone.
    std::optional<std::uint64_t> shrink;
    bool ok;
    std::string message;
    bool diskpart_ran;
  };
  const Case cases[] = {
      {"OPTIMIZED counts even with exit code 1", "OPTIMIZED\n#exit 1", "#exit 0", std::nullopt,
       true, "Compacted: reclaimed 0.0 MB", false},
      {"diskpart after a failed Optimize-VHD, reclaimed in MB", "#stderr no Hyper-V\n#exit 1",
       "#exit 0", 5'242'880, true, "Compacted: reclaimed 5.0 MB", true},
      {"a disk that grew reclaims nothing", "#exit 1", "#exit 0", 11'000'000, true,
       "Compacted: reclaimed 0.0 MB", true},
      {"both failing report both outputs", "  not optimized  \n#stderr  denied \n#exit 1",
       "#exit 3", std::nullopt, false,
       "Optimize-VHD failed AND diskpart fallback failed.\nnot optimized\ndenied", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // Made anew for each case, since the fake may have cut the same file in the round before. The
    // .shrink and .calls files are removed for the same reason: a leftover size or record would
    // decide the next case.
    const std::string path = disk("Hyper-V\\Server.vhdx");
    answer(*tools_.pwsh, c.pwsh);
    answer(tools_.diskpart, c.diskpart);
    (void)root_.ctx().fs->remove_file(tools_.diskpart + ".shrink");
    (void)root_.ctx().fs->remove_file(tools_.diskpart + ".calls");
    if (c.shrink) shrink_to(*c.shrink);

    const elevated::ElevatedResult result = compact_vhdx(root_.ctx(), tools_, path);

    EXPECT_EQ(result.ok, c.ok);
    // The figure is the size before minus the size after, in units of 1,048,576 bytes: 10,485,760
    // - 5,242,880 gives 5.0. When the disk grew to 11,000,000 the unsigned difference would wrap,
    // so the expected answer is 0.0.
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(!calls(tools_.diskpart).empty(), c.diskpart_ran) << calls(tools_.diskpart);
    EXPECT_FALSE(script_left_behind());
  }
  // A Hyper-V disk never shuts WSL down; Windows PowerShell was not needed.
  EXPECT_EQ(calls(tools_.wsl), "");
  EXPECT_EQ(calls(tools_.windows_powershell), "");
}

TEST_F(Compaction, DiskpartGetsTheFiveLineScriptAndItIsDeletedAfterwards) {
  const std::string path = disk("Ann\\AppData\\Local\\Packages\\Distro_1\\LocalState\\ext4.vhdx");
  answer(*tools_.pwsh, "#exit 1");
  shrink_to(5'242'880);

  const elevated::ElevatedResult result = compact_vhdx(root_.ctx(), tools_, path);

  EXPECT_EQ(result.message, "Compacted: reclaimed 5.0 MB");
  // Read from the fake's own copy, because the script handed to it is deleted by the time
  // compact_vhdx returns. The comparison is exact, CRLF line ends and the quotes around the path
  // included.
  EXPECT_EQ(root_.ctx().fs->read_file(tools_.diskpart + ".script").value_or(""),
            "select vdisk file=\"" + path +
                "\"\r\nattach vdisk readonly\r\ncompact vdisk\r\ndetach vdisk\r\nexit\r\n");
  EXPECT_EQ(calls(tools_.diskpart), "[/s] [" + diskpart_script_path(root_.ctx()) + "]\n");
  EXPECT_FALSE(script_left_behind());
  // A WSL disk: WSL shut down first.
  EXPECT_EQ(calls(tools_.wsl), "[--shutdown]\n");
}

TEST_F(Compaction, WslIsShutDownOnlyForWslAndDockerDisks) {
  answer(*tools_.pwsh, "OPTIMIZED");
  // The upper-case PACKAGES and WSL show that case doesn't matter. The last two show that a name
  // alone is not enough: packages.vhdx is a file rather than a folder, and Docker without a wsl
  // folder below it doesn't count.
  const struct {
    const char* relative;
    bool wsl;
  } cases[] = {
      {"U\\AppData\\Local\\PACKAGES\\Distro\\LocalState\\ext4.vhdx", true},
      {"U\\AppData\\Local\\Docker\\WSL\\data\\ext4.vhdx", true},
      {"Hyper-V\\Virtual Hard Disks\\packages.vhdx", false},
      {"Docker\\disk.vhdx", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    (void)root_.ctx().fs->remove_file(tools_.wsl + ".calls");
    EXPECT_TRUE(compact_vhdx(root_.ctx(), tools_, disk(c.relative)).ok);
    EXPECT_EQ(calls(tools_.wsl), c.wsl ? "[--shutdown]\n" : "");
  }
}

TEST_F(Compaction, ATypographicQuoteInThePathStaysInsideTheOptimizeVhdLiteral) {
  // The bytes are U+2019, which PowerShell accepts as a closing single quote, so escaping only the
  // ASCII quote would let Remove-Item run as a command. The literal is split because a hex escape
  // takes every hex digit that follows, and the B of Brien is one.
  const std::string path = disk(
      "O\xE2\x80\x99"
      "Brien'; Remove-Item x; '\\disk.vhdx");
  answer(*tools_.pwsh, "OPTIMIZED");

  EXPECT_TRUE(compact_vhdx(root_.ctx(), tools_, path).ok);

  const std::string line = calls(*tools_.pwsh);
  EXPECT_NE(line.find("[-Version]\n"), std::string::npos) << line;
  const std::string command_start = "[-Command] [Optimize-VHD -Path ";
  const std::size_t at = line.find(command_start);
  ASSERT_NE(at, std::string::npos) << line;
  // Reading starts at the opening quote. The decoded value must equal the path, and the fixed tail
  // must follow right behind the literal, which together prove that no part of the path became
  // code.
  auto literal = testing::read_powershell_literal(line, at + command_start.size());
  ASSERT_TRUE(literal.has_value()) << line;
  EXPECT_EQ(literal->value, path);
  EXPECT_TRUE(line.substr(literal->end)
                  .starts_with(" -Mode Full -ErrorAction Stop; Write-Output 'OPTIMIZED'\n]\n"))
      << line;
}

TEST_F(Compaction, APathWithADoubleQuoteOrALineBreakIsRefusedBeforeAnyProgramRuns) {
  // In the diskpart script a double quote would end the file name and a line break would start
  // another command. Neither file is created, so the refusal can't depend on the disk being there.
  for (const std::string& relative : {std::string("a\"b\\disk.vhdx"), std::string("a\nb.vhdx")}) {
    SCOPED_TRACE(relative);
    const std::string path = root_.path(relative);
    const elevated::ElevatedResult result = compact_vhdx(root_.ctx(), tools_, path);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message,
              "Refusing a disk path that holds a double quote or a control character");
  }
  for (const std::string& program : installed_) EXPECT_EQ(calls(program), "") << program;
  EXPECT_FALSE(script_left_behind());
}

TEST_F(Compaction, WithoutPowerShell7TheWindowsPowerShellRunsOptimizeVhd) {
  // TearDown still takes back the planted PowerShell 7, as installed_ kept its path.
  tools_.pwsh = std::nullopt;
  answer(tools_.windows_powershell, "OPTIMIZED");
  EXPECT_TRUE(compact_vhdx(root_.ctx(), tools_, disk("d.vhdx")).ok);
  EXPECT_NE(calls(tools_.windows_powershell)
                .find("[-NoProfile] [-NonInteractive] [-ExecutionPolicy] "
                      "[Bypass] [-Command] [Optimize-VHD -Path "),
            std::string::npos);
}

TEST_F(Compaction, NoPowerShellAndNoDiskpartReportBothStartFailures) {
  tools_.pwsh = std::nullopt;
  // Nothing lies at these two paths, so both starts fail. Only the fixed parts of the message are
  // compared, because the reasons between them come from the failed starts.
  tools_.windows_powershell = root_.path("missing\\powershell.exe");
  tools_.diskpart = root_.path("missing\\diskpart.exe");
  const elevated::ElevatedResult result = compact_vhdx(root_.ctx(), tools_, disk("d.vhdx"));
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.message.starts_with("diskpart failed: ")) << result.message;
  EXPECT_NE(result.message.find("; diskpart: "), std::string::npos) << result.message;
  EXPECT_FALSE(script_left_behind());
}

TEST_F(Compaction, TheReleaseWaitTriesEveryHalfSecondForTenSeconds) {
  std::chrono::steady_clock::time_point now{};
  int tries = 0;
  std::vector<std::chrono::milliseconds> pauses;
  tools_.opens_for_writing = [&](const std::string&) {
    ++tries;
    return false;
  };
  // Time moves only when the code sleeps, so the ten seconds pass at once.
  tools_.now = [&] { return now; };
  tools_.sleep = [&](std::chrono::milliseconds pause) {
    pauses.push_back(pause);
    now += pause;
  };
  answer(*tools_.pwsh, "OPTIMIZED");

  // The wait running out doesn't fail the compaction: it goes ahead although the probe kept
  // refusing.
  EXPECT_TRUE(compact_vhdx(root_.ctx(), tools_, disk("L\\Packages\\D\\LocalState\\ext4.vhdx")).ok);

  // One try at the start and one after each pause: 20 pauses of 500 ms reach 10 s, and the tries
  // at 0, 0.5 and so on up to 10.0 s make 21.
  EXPECT_EQ(tries, 21);
  EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(20, std::chrono::milliseconds(500)));
}

// Adds the command around the compaction. worker_runs_ counts hand-offs, so a test can tell work
// done here from work that would have raised a prompt.
class CompactCommand : public Compaction {
 protected:
  CompactResult run(const std::string& id, bool elevated,
                    const elevated::ElevatedTaskRunner& runner) {
    const CompactPorts ports{root_.ctx(), [elevated] { return elevated; }, runner, tools_};
    return compact_disk_image(ports, id);
  }
  // The worker's own checks and table, in this process.
  elevated::ElevatedTaskRunner worker() {
    // Captures the fixture by pointer, so the runner must not outlive the test. Each task yields
    // one result, in the order given.
    return [this](std::vector<elevated::ElevatedTask> tasks) {
      ++worker_runs_;
      const elevated::TaskHandlers handlers = app::built_task_handlers();
      elevated::ElevatedRunResult out;
      for (const auto& task : tasks) {
        out.results.push_back(
            elevated::run_one_task(elevated::TaskRunContext{root_.ctx(), ""}, handlers, task));
      }
      return out;
    };
  }
  int worker_runs_ = 0;
};

TEST_F(CompactCommand, AMissingFileIsAnsweredWithoutAnyPrompt) {
  const std::string id = root_.path("gone.vhdx");
  // Both sizes are 0, since there was no file to measure.
  EXPECT_EQ(run(id, false, worker()), (CompactResult{id, false, 0, 0, "File not found: " + id}));
  EXPECT_EQ(worker_runs_, 0);
}

TEST_F(CompactCommand, TheWorkersRefusalsAndAFailedRunKeepTheSizeBefore) {
  const std::string vhd = disk("old.vhd", 4096);
  // A refused disk reports its old size as the new one too, here 4096 twice, so nothing appears
  // reclaimed.
  EXPECT_EQ(run(vhd, false, worker()),
            (CompactResult{vhd, false, 4096, 4096, "Only .vhdx images are supported"}));
  // The .vhdx ending gets the folder past the extension check, so the refusal comes from the file
  // check.
  const std::string folder = root_.path("folder.vhdx");
  ASSERT_TRUE(root_.ctx().fs->create_directories(folder));
  EXPECT_EQ(run(folder, false, worker()).message, "Not a file: " + folder);

  const std::string disk_path = disk("d.vhdx", 8192);
  auto declined = [](std::vector<elevated::ElevatedTask>) {
    // A declined prompt carries an error and no results. The empty runner further down has
    // neither, which needs a message of its own.
    return elevated::ElevatedRunResult{{}, elevated::ElevatedRunError::user_declined()};
  };
  EXPECT_EQ(run(disk_path, false, declined),
            (CompactResult{disk_path, false, 8192, 8192, "Elevation cancelled (UAC declined)"}));
  auto empty = [](std::vector<elevated::ElevatedTask>) { return elevated::ElevatedRunResult{}; };
  EXPECT_EQ(run(disk_path, false, empty).message, "Empty elevated result");
  for (const std::string& program : installed_) EXPECT_EQ(calls(program), "") << program;
}

TEST_F(CompactCommand, ElevatedItCompactsHereAndMeasuresAgain) {
  // The worker refuses this same name for its extension; the elevated path doesn't go through the
  // worker and compacts it.
  const std::string vhd = disk("old.vhd");
  answer(*tools_.pwsh, "#exit 1");
  shrink_to(5'242'880);
  EXPECT_EQ(run(vhd, true, worker()),
            (CompactResult{vhd, true, kTenMiB, 5'242'880, "Compacted: reclaimed 5.0 MB"}));
  EXPECT_EQ(worker_runs_, 0);
}

}  // namespace
}  // namespace corvantix::disk
