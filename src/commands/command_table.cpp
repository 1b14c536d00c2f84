/*
 * Gathers the rows of every area into one vector, sorts them by name length and then by name, and
 * records where each length begins. A lookup uses the length of the requested name to pick its
 * slice and compares only the names in it. The rows and the index are set up in the constructor
 * and not changed afterwards, so the pointers find returns stay valid as long as the table does.
 */
#include "commands/command_table.h"

#include <algorithm>

#include "commands/app_commands.h"
#include "commands/assistant_commands.h"
#include "commands/bloatware_commands.h"
#include "commands/cleanup_commands.h"
#include "commands/disk_commands.h"
#include "commands/driver_commands.h"
#include "commands/duplicate_commands.h"
#include "commands/forensic_commands.h"
#include "commands/health_commands.h"
#include "commands/health_report_commands.h"
#include "commands/inbox_commands.h"
#include "commands/login_item_commands.h"
#include "commands/maintenance_commands.h"
#include "commands/module_commands.h"
#include "commands/network_commands.h"
#include "commands/package_commands.h"
#include "commands/performance_commands.h"
#include "commands/pipeline_commands.h"
#include "commands/pipeline_run_commands.h"
#include "commands/scan_commands.h"
#include "commands/settings_commands.h"
#include "commands/startup_commands.h"
#include "commands/tweak_commands.h"
#include "commands/update_commands.h"

namespace corvantix::commands {

CommandTable::CommandTable(std::vector<CommandSpec> rows) : rows_(std::move(rows)) {
  // Puts names of equal length next to each other, which the index below depends on. Duplicates
  // are not removed, and std::sort leaves the order of equal names open, so a name must occur in
  // one area only.
  std::sort(rows_.begin(), rows_.end(), [](const CommandSpec& a, const CommandSpec& b) {
    if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
    return a.name < b.name;
  });
  // first_[n] counts the rows shorter than n; a row longer than the longest name is
  // never reached, which the table's own test rules out.
  for (std::size_t n = 0; n < first_.size(); ++n) {
    auto shorter = std::partition_point(rows_.begin(), rows_.end(),
                                        [n](const CommandSpec& s) { return s.name.size() < n; });
    // With names of lengths 8, 8 and 10, first_[8] is 0, first_[9] and first_[10] are 2, and
    // first_[11] is 3; length 9 is then an empty slice.
    first_[n] = static_cast<std::uint32_t>(shorter - rows_.begin());
  }
}

const CommandSpec* CommandTable::find(std::string_view name) const {
  const std::size_t n = name.size();
  // The upper bound also protects the read of first_[n + 1]: for n = 28 that is element 29, the
  // last one.
  if (n < kShortestName || n > kLongestName) return nullptr;
  for (std::uint32_t i = first_[n]; i < first_[n + 1]; ++i) {
    if (rows_[i].name == name) return &rows_[i];
  }
  return nullptr;
}

const CommandTable& built_command_table() {
  // Assembled on the first call, once even if several threads arrive together. The order of the
  // areas has no effect, as the constructor sorts the rows.
  static const CommandTable table = [] {
    std::vector<CommandSpec> rows;
    for (auto area :
         {shell_commands,        settings_commands, inbox_commands,         module_commands,
          cleanup_commands,      scan_commands,     forensic_commands,      pipeline_commands,
          pipeline_run_commands, health_commands,   health_report_commands, maintenance_commands,
          update_commands,       startup_commands,  duplicate_commands,     disk_commands,
          app_commands,          driver_commands,   tweak_commands,         network_commands,
          bloatware_commands, login_item_commands,
          package_commands, assistant_commands, performance_commands}) {
      std::vector<CommandSpec> part = area();
      // Copying a row copies only the view of its name, so the characters must outlive the
      // temporary vector; string literals do.
      rows.insert(rows.end(), part.begin(), part.end());
    }
    return CommandTable(std::move(rows));
  }();
  return table;
}

}  // namespace corvantix::commands
