// The maintenance catalogue: the list command's answer byte for byte against a golden
// file, the properties the screen and the runner rely on, exact lookup, and the worker
// reading the same ids and commands.
#include "maintenance/maintenance_task.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "elevated/task_validation.h"
#include "support/test_paths.h"
#include "wire/writer.h"

namespace corvantix::maintenance {
namespace {

std::string golden() {
  std::ifstream in(::corvantix::testing::fixtures_dir() + "/maintenance/maintenance_tasks.json",
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(MaintenanceCatalog, ListsTheTwelveTasksAsTheGoldenAnswer) {
  EXPECT_EQ(wire::encode(maintenance_task_catalog()), golden());
}

TEST(MaintenanceCatalog, OnlyFlushDnsRunsWithoutRightsAndTheIconsKeepTheirCodePoints) {
  std::vector<std::string> unelevated;
  std::map<std::string, std::size_t> icon_bytes;
  for (const MaintenanceTask& task : maintenance_task_catalog()) {
    if (!task.elevated) unelevated.push_back(task.id);
    icon_bytes[task.id] = task.icon.size();
    // The worker refuses ids its own check does not pass.
    EXPECT_EQ(elevated::validate_elevated_task(elevated::RunMaintenanceTask{task.id}), std::nullopt)
        << task.id;
  }
  EXPECT_EQ(unelevated, std::vector<std::string>{"net-flushdns"});
  EXPECT_EQ(icon_bytes["dism-restorehealth"], 7u);  // U+1F6E0 U+FE0F
  EXPECT_EQ(icon_bytes["trim-volumes"], 3u);        // U+26A1
  for (const auto& [id, bytes] : icon_bytes) {
    if (id != "dism-restorehealth" && id != "trim-volumes") {
      EXPECT_EQ(bytes, 4u) << id;
    }
  }
}

TEST(MaintenanceCatalog, TheTwoQuotedCommandsHaveTheirExactLengths) {
  EXPECT_EQ(find_maintenance_task("net-renew").value().command.size(), 45u);
  EXPECT_EQ(find_maintenance_task("repair-search").value().command.size(), 218u);
}

TEST(MaintenanceCatalog, IdsMatchExactly) {
  struct Case {
    const char* id;
    bool found;
  };
  const Case cases[] = {
      {"sfc-scan", true},   {"SFC-SCAN", false}, {" sfc-scan", false},
      {"sfc-scan ", false}, {"sfc", false},      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(find_maintenance_task(c.id).has_value(), c.found) << c.id;
}

TEST(MaintenanceCatalog, TheWorkerReadsTheSameIdsAndCommands) {
  std::vector<std::pair<std::string, std::string>> listed, worker;
  for (const MaintenanceTask& task : maintenance_task_catalog()) {
    listed.emplace_back(task.id, task.command);
  }
  for (const elevated::MaintenanceCommand& task : worker_maintenance_catalogue()()) {
    worker.emplace_back(task.id, task.command);
  }
  EXPECT_EQ(worker, listed);
}

}  // namespace
}  // namespace corvantix::maintenance
