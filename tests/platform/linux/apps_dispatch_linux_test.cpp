// Installed programs through the command driver on the stand-in: the Uninstall keys and
// UserAssist imported at their real places, program folders, Prefetch files and file
// times on the stand-in drive, and a recording msiexec.exe in its System32.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "apps/fake_uninstaller.h"
#include "cleanup/audit_log.h"
#include "commands/driver_harness.h"
#include "fixtures/registry/test_registry.h"
#include "platform/linux/standin.h"
#include "platform/registry.h"
#include "wire/json.h"

namespace corvantix {
namespace {

using ::testing::ElementsAre;
using wire::Json;

// Builds a small machine under a temporary root, from a registry fixture plus files with chosen
// sizes and times, and compares what the driver child reports about it with complete expected
// objects. Setup must finish before the first call, since the child reads the registry and the
// drive from the root. The expected objects start from a shared set of defaults and fill in what
// the planted data should yield. The uninstall test puts a recording program in place first, then
// reads back its arguments and the audit log from the same root.
platform::FileTime at(std::int64_t unix_seconds) {
  return platform::FileTime(std::chrono::seconds(unix_seconds));
}

class AppsDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handle is local and gone when setup ends; the child finds the imported keys through the
    // root.
    auto registry = platform::linux_standin::make_registry(root_.host_root());
    ASSERT_TRUE(registry->import_reg(testing::registry_fixture("apps_dispatch.reg")).ok());
    const auto& fs = *root_.ctx().fs;
    // Creates the parent folders before the file. An ASSERT inside the lambda leaves just the
    // lambda, so setup would go on after a failure.
    auto put = [&](const std::string& path, std::size_t bytes) {
      ASSERT_TRUE(fs.create_directories(winpath::parent(path)).ok());
      ASSERT_TRUE(fs.write_file(path, std::string(bytes, 'x')).ok());
    };
    put("C:\\Program Files\\Acme Paint\\paint.exe", 5000);
    put("C:\\Program Files\\Acme Paint\\data\\a.bin", 1);
    // Set after both files are in place, because creating the data folder renews this folder's
    // write time. 1650000000 falls on 15 April 2022, the install date expected for Acme Paint.
    ASSERT_TRUE(fs.set_times("C:\\Program Files\\Acme Paint", at(1650000000), at(1650000000)).ok());
    put("C:\\Apps\\Timer\\timer.exe", 100);
    // The first time is the last write and the second the last access; the test expects the second
    // as the last use.
    ASSERT_TRUE(fs.set_times("C:\\Apps\\Timer\\timer.exe", at(1600000000), at(1600000600)).ok());
    // An empty file is enough, as the expected result draws on its name and time alone.
    put("C:\\Windows\\Prefetch\\PAINTBRUSH.EXE-0A1B2C3D.pf", 0);
    ASSERT_TRUE(fs.set_times("C:\\Windows\\Prefetch\\PAINTBRUSH.EXE-0A1B2C3D.pf", at(1690000000),
                             at(1690000000))
                    .ok());
  }

  // Hands back the whole reply, not just its payload, so that a test can look at either ok or err.
  // Without a reply it records a failure and returns an empty object.
  Json call(const std::string& name, const Json& args) {
    const Json request = {{"id", 1}, {"cmd", name}, {"args", args}};
    testing::ChildRun run = testing::run_driver_child(root_, {request.dump()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    for (const std::string& line : run.out) {
      auto message = wire::parse_json(line);
      if (message && message->contains("id") && message->at("id") == 1) return *message;
    }
    ADD_FAILURE() << name << " gave no reply: " << run.err;
    return Json::object();
  }

  testing::TempRoot root_;
};

Json app(const char* id, const char* name) {
  // Replies are compared for full equality, so a field added to the program's answer has to be
  // added here too. The source is the part of the id before the double colon:
  // "HKLM-WOW64::Paintbrush_is1" gives "HKLM-WOW64".
  return {{"id", id},
          {"name", name},
          {"publisher", nullptr},
          {"version", nullptr},
          {"installDate", nullptr},
          {"installLocation", nullptr},
          {"iconPath", nullptr},
          {"estimatedSizeKb", nullptr},
          {"uninstallString", nullptr},
          {"quietUninstallString", nullptr},
          {"quietUninstallSynthetic", false},
          {"source", std::string(id).substr(0, std::string(id).find("::"))},
          {"urlInfoAbout", nullptr},
          {"lastUsedUnix", nullptr},
          {"category", "app"}};
}

TEST_F(AppsDispatch, ListsTheFixtureWithLastUseDatesAndSizes) {
  Json paint = app("HKLM::{11111111-2222-3333-4444-555555555555}", "Acme Paint");
  paint["publisher"] = "Acme";
  paint["version"] = "2.1";
  paint["installDate"] = "20220415";  // the folder's last write
  paint["installLocation"] = "C:\\Program Files\\Acme Paint\\";
  paint["iconPath"] = "\"C:\\Program Files\\Acme Paint\\paint.exe\",0";
  // The size counts subfolders and is rounded up: 5000 + 1 bytes are 4.88 KiB, reported as 5. In
  // the same way the 100 bytes of Timer Tool become 1.
  paint["estimatedSizeKb"] = 5;  // 5001 bytes
  paint["uninstallString"] = "MsiExec.exe /I{11111111-2222-3333-4444-555555555555}";
  // Derived from the uninstall command: /I turns into /X and the quiet switches are appended,
  // hence the synthetic flag below.
  paint["quietUninstallString"] =
      "MsiExec.exe /X{11111111-2222-3333-4444-555555555555} /quiet /norestart";
  paint["quietUninstallSynthetic"] = true;
  paint["lastUsedUnix"] = 1700000000;  // UserAssist, by the executable's path

  Json brush = app("HKLM-WOW64::Paintbrush_is1", "Acme Paintbrush Studio");
  brush["publisher"] = "Acme";
  brush["installDate"] = "20230301";
  // No Paintbrush folder is planted on the drive, so this size cannot have been measured there and
  // has to come from the registry.
  brush["estimatedSizeKb"] = 2048;
  brush["uninstallString"] = "\"C:\\Program Files (x86)\\Paintbrush\\unins000.exe\"";
  brush["quietUninstallString"] =
      "\"C:\\Program Files (x86)\\Paintbrush\\unins000.exe\" /VERYSILENT /NORESTART "
      "/SUPPRESSMSGBOXES";
  brush["quietUninstallSynthetic"] = true;
  brush["lastUsedUnix"] = 1690000000;  // Prefetch, by the word "paintbrush"

  Json vc = app("HKLM::VC2022x64", "Microsoft Visual C++ 2022 Redistributable (x64)");
  vc["publisher"] = "Microsoft Corporation";
  vc["installDate"] = "20221004";
  vc["uninstallString"] = "\"C:\\ProgramData\\Package Cache\\vc_redist.x64.exe\" /uninstall";
  // The synthetic flag keeps its default of false here, which marks this quiet command as the
  // entry's own and not a derived one.
  vc["quietUninstallString"] =
      "\"C:\\ProgramData\\Package Cache\\vc_redist.x64.exe\" /uninstall /quiet";
  vc["category"] = "runtime";

  Json timer = app("HKCU::TimerTool", "Timer Tool");
  timer["installDate"] = "20200101";
  timer["iconPath"] = "C:\\Apps\\Timer\\timer.exe";
  timer["estimatedSizeKb"] = 1;  // the executable's folder
  // The command already ends in /S, yet no quiet command is expected: that field stays null.
  timer["uninstallString"] = "C:\\Apps\\Timer\\uninstall.exe /S";
  timer["lastUsedUnix"] = 1600000600;  // accessed ten minutes after its last write

  const Json reply = call("list_installed_apps", Json::object());
  ASSERT_TRUE(reply.contains("ok")) << reply.dump();
  // The array comparison also fixes the order, which is by name and not by registry root: the
  // HKLM-WOW64 entry stands between two from HKLM.
  EXPECT_EQ(reply["ok"], Json::array({paint, brush, vc, timer})) << reply["ok"].dump(2);
}

TEST_F(AppsDispatch, QuietUninstallStartsMsiexecFromSystem32AndAudits) {
  // Has to be in place before the request. The registered command names MsiExec.exe without a
  // folder, so a recorded call shows that it was resolved to System32.
  const std::string fake =
      testing::install_fake_uninstaller(root_, "C:\\Windows\\System32\\MsiExec.exe");
  const Json started =
      call("uninstall_app",
           {{"appId", "HKLM::{11111111-2222-3333-4444-555555555555}"}, {"quiet", true}});
  ASSERT_TRUE(started.contains("ok")) << started.dump();
  EXPECT_EQ(started["ok"]["launched"], true) << started.dump();
  EXPECT_THAT(testing::recorded_calls(root_, fake),
              ElementsAre("[/X{11111111-2222-3333-4444-555555555555}] [/quiet] [/norestart]"));

  // An unknown id gives an error reply but is still audited, under the plain action name because
  // quiet is false.
  const Json missing = call("uninstall_app", {{"appId", "HKLM::nope"}, {"quiet", false}});
  EXPECT_EQ(missing.value("err", ""), "App not found: HKLM::nope") << missing.dump();

  std::vector<std::string> lines;
  // Read in this process from the child's log, oldest entry first, and flattened to one string per
  // entry so that a mismatch prints readably.
  for (const cleanup::AuditEntry& e : cleanup::read_audit_log(root_.ctx())) {
    lines.push_back(e.action + "|" + e.target + "|" + (e.ok ? "ok" : "failed") + "|" +
                    e.error.value_or("-"));
  }
  EXPECT_THAT(lines, ElementsAre("uninstall-quiet|Acme Paint (id=HKLM::{11111111-2222-3333-4444-"
                                 "555555555555})|ok|-",
                                 "uninstall|HKLM::nope|failed|app not found"));
}

}  // namespace
}  // namespace corvantix
