// The Task Scheduler port on Windows: schtasks.exe of the system folder receives the
// task action as one argument, so an executable path with spaces comes through whole.
// Wine's own schtasks.exe refuses /TR and /SC, so the test puts the recording one of
// tests/tools in its place (possible only in the test's own Wine prefix) and asks Wine,
// through its DLL overrides in the registry, to run that file rather than its built-in
// program of the same name.
#include <gtest/gtest.h>

#include <optional>

#include "core/text.h"
#include "core/winpath.h"
#include "pipelines/fake_scheduler.h"
#include "pipelines/pipeline_schedule.h"
#include "platform/context.h"
#include "platform/registry.h"
#include "platform/win32/test_tools.h"
#include "platform/win32/wine.h"

namespace corvantix {
namespace {

TEST(SchtasksWin32, AnExecutablePathWithSpacesSurvivesTheActionQuoting) {
  if (!testing::running_under_wine()) {
    GTEST_SKIP() << "replaces the system's schtasks.exe, which only the tests' Wine prefix allows";
  }
  platform::Context& ctx = platform::system_context();
  const std::string program = ctx.processes->system_program("schtasks.exe");
  const std::string folder = winpath::parent(program);
  Result<std::string> fake = ctx.fs->read_file(testing::test_tool("fake_schtasks"));
  ASSERT_TRUE(fake.ok()) << fake.error();
  ASSERT_TRUE(ctx.fs->write_file(program, *fake).ok());
  ASSERT_TRUE(ctx.fs
                  ->write_file(winpath::join(folder, "schtasks-script.txt"),
                               "next\t17.12.2026 07:05:00\r\n")
                  .ok());
  (void)ctx.fs->remove_file(winpath::join(folder, "schtasks-calls.txt"));
  // Wine's own override list, read when a process starts: the copied file, not the
  // built-in program.
  const auto registry = platform::make_system_registry();
  const std::string overrides = "Software\\Wine\\DllOverrides";
  ASSERT_TRUE(registry->create_key(platform::RegistryHive::current_user, overrides).ok());
  ASSERT_TRUE(registry
                  ->set_value(platform::RegistryHive::current_user, overrides,
                              platform::registry_text_value("schtasks.exe", "native"))
                  .ok());

  testing::FixedIdentity identity;
  identity.exe = std::string("C:\\Program Files\\Corvantix App\\corvantix.exe");
  const auto scheduler = platform::make_task_scheduler(ctx, identity);
  Status created = pipelines::schedule_pipeline_task(
      *scheduler, *ctx.clock, "backup-1",
      pipelines::PipelineSchedule{pipelines::PipelineSchedule::Daily{7, 5}});
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(pipelines::next_pipeline_run_time(*scheduler, "backup-1"), "17.12.2026 07:05:00");
  ASSERT_TRUE(pipelines::unschedule_pipeline_task(*scheduler, "backup-1").ok());
  ASSERT_TRUE(pipelines::unschedule_pipeline_task(*scheduler, "backup-1").ok());  // not there

  Result<std::string> calls = ctx.fs->read_file(winpath::join(folder, "schtasks-calls.txt"));
  ASSERT_TRUE(calls.ok()) << calls.error();
  const std::vector<std::string> lines = split_collect(*calls, '\n');
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(split_collect(lines[0], '\t'),
            (std::vector<std::string>{
                "/Create", "/F", "/TN", "Corvantix-Pipeline-backup-1", "/TR",
                "\"C:\\Program Files\\Corvantix App\\corvantix.exe\" --run-pipeline backup-1",
                "/SC", "DAILY", "/ST", "07:05"}));
}

}  // namespace
}  // namespace corvantix
