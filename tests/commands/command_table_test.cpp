// The command table: exact lookup by length and bytes, and every built command checked
// against the full list of names and modes the page may call.
#include "commands/command_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace corvantix::commands {
namespace {

// The expected side of the comparison: a name and the mode it must run in, written out here apart
// from the built table, so that a wrong mode there cannot confirm itself.
struct Named {
  std::string_view name;
  Mode mode;
};

// Short names for the two modes keep a row of the list below on one line.
constexpr Mode synchronous = Mode::synchronous;
constexpr Mode background = Mode::background;

// Every command of the command interface, built or not yet.
constexpr Named kAllCommands[] = {
    {"add_excluded_app", synchronous},
    {"app_icon_for", background},
    {"app_usage_map", background},
    {"audit_log_export_csv", background},
    {"audit_log_read", background},
    {"audit_log_size", synchronous},
    {"boot_report", background},
    {"broken_login_items_list", background},
    {"broken_login_items_remove", background},
    {"cancel_bloatware_bulk", synchronous},
    {"cancel_find_empty_folders", synchronous},
    {"cancel_maintenance_task", background},
    {"cancel_ollama_stream", background},
    {"cancel_pipeline", synchronous},
    {"cancel_scan", synchronous},
    {"cancel_treemap_scan", synchronous},
    {"cancel_upgrade", background},
    {"check_for_updates", background},
    {"clear_audit_log", synchronous},
    {"clear_pipeline_runs", synchronous},
    {"clear_scan_history", background},
    {"clone_pipeline", synchronous},
    {"compact_disk_image", synchronous},
    {"consume_notification_inbox", synchronous},
    {"create_pipeline", synchronous},
    {"create_restore_point", background},
    {"delete_items", synchronous},
    {"delete_old_profile", background},
    {"delete_paths", synchronous},
    {"delete_pipeline", synchronous},
    {"delete_user_module", synchronous},
    {"download_update", background},
    {"drift_delete_snapshot", background},
    {"drift_diff", background},
    {"drift_list_snapshots", background},
    {"drift_take_snapshot", background},
    {"driver_updates_list", background},
    {"duplicate_finder_delete", background},
    {"duplicate_finder_drives", synchronous},
    {"duplicate_finder_scan", background},
    {"export_pipeline", synchronous},
    {"export_pipeline_run_report", synchronous},
    {"extract_spotlight", background},
    {"find_empty_folders", background},
    {"get_disk_space", background},
    {"get_global_ignore_paths", synchronous},
    {"get_health_snapshot", background},
    {"get_pipeline", synchronous},
    {"get_powershell_allowed", synchronous},
    {"import_pipeline", synchronous},
    {"install_update", background},
    {"is_elevated", synchronous},
    {"language_files_list", background},
    {"language_files_remove", background},
    {"last_pipeline_run", synchronous},
    {"list_bloatware", background},
    {"list_browser_extensions", background},
    {"list_context_menu_entries", background},
    {"list_disk_images", background},
    {"list_drivers", background},
    {"list_excluded_apps", synchronous},
    {"list_forensic_artifacts", background},
    {"list_installed_apps", background},
    {"list_leftovers", background},
    {"list_maintenance_tasks", synchronous},
    {"list_module_meta", synchronous},
    {"list_modules", synchronous},
    {"list_network_egress", background},
    {"list_network_listening", background},
    {"list_old_profiles", background},
    {"list_pipeline_runs", synchronous},
    {"list_pipelines", synchronous},
    {"list_privacy_toggles", background},
    {"list_registry_backups", synchronous},
    {"list_running_apps", background},
    {"list_scan_history", background},
    {"list_startup_entries", background},
    {"list_tweaks", background},
    {"list_unused_apps", background},
    {"next_pipeline_run_time", synchronous},
    {"ollama_generate", background},
    {"ollama_generate_stream", background},
    {"ollama_status", background},
    {"open_audit_log", synchronous},
    {"open_data_folder", synchronous},
    {"open_modules_folder", synchronous},
    {"open_recycle_bin", synchronous},
    {"open_registry_backups_folder", synchronous},
    {"path_is_network", synchronous},
    {"quit_for_update", synchronous},
    {"read_forensic_artifact_page", background},
    {"record_scan_run", background},
    {"refresh_modules", synchronous},
    {"remove_bloatware", background},
    {"remove_bloatware_bulk", background},
    {"remove_driver", background},
    {"remove_excluded_app", synchronous},
    {"restore_registry_backup", synchronous},
    {"reveal_path", synchronous},
    {"reveal_scanned_path", synchronous},
    {"run_health_action", synchronous},
    {"run_maintenance_task", background},
    {"run_pipeline", background},
    {"run_scan", background},
    {"run_scans", synchronous},
    {"save_pipeline", synchronous},
    {"save_user_module", synchronous},
    {"set_context_menu_disabled", background},
    {"set_global_ignore_paths", synchronous},
    {"set_powershell_allowed", synchronous},
    {"set_privacy_toggle", background},
    {"set_startup_entry_enabled", synchronous},
    {"set_tweak", background},
    {"show_os_toast", synchronous},
    {"shred_file", background},
    {"sleep_running_app", background},
    {"slugify_pipeline_name", synchronous},
    {"smart_score", background},
    {"start_health_snapshot", background},
    {"treemap_scan", background},
    {"uninstall_app", synchronous},
    {"updater_current_version", synchronous},
    {"wake_running_app", background},
    {"winget_list_upgradable", background},
    {"winget_upgrade", background},
};

// Checks the list that the next test leans on: 57 synchronous and 68 background rows make 125
// names. Adding, dropping or switching a command means changing these numbers too, and a new
// length changes the expected set.
TEST(CommandList, Has57SynchronousAnd68BackgroundNamesOfLength8To28Without24) {
  std::set<std::string_view> names;
  std::set<std::size_t> lengths;
  int synchronous_count = 0;
  for (const Named& c : kAllCommands) {
    // insert reports false in second for a name already in the set, so a repeated row is named in
    // the failure instead of just making the total fall short.
    EXPECT_TRUE(names.insert(c.name).second) << "twice: " << c.name;
    lengths.insert(c.name.size());
    if (c.mode == Mode::synchronous) ++synchronous_count;
    // Lowercase ASCII letters and underscores only; a digit, capital or space anywhere in a name
    // fails this.
    EXPECT_TRUE(std::all_of(c.name.begin(), c.name.end(), [](char ch) {
      return (ch >= 'a' && ch <= 'z') || ch == '_';
    })) << c.name;
  }
  EXPECT_EQ(names.size(), 125u);
  EXPECT_EQ(synchronous_count, 57);
  std::set<std::size_t> expected;
  // Builds 8 to 23 and 25 to 28, twenty lengths in all. Comparing whole sets fails both on a
  // length that turns up unexpectedly, such as 24, and on one that no name has any more. run_scan
  // is the 8 and open_registry_backups_folder the 28.
  for (std::size_t n = 8; n <= 28; ++n) {
    if (n != 24) expected.insert(n);
  }
  EXPECT_EQ(lengths, expected);
}

// Goes from the built table to the full list and not back, so a command that is listed but not yet
// built passes, while a built one missing from the list fails.
TEST(BuiltCommandTable, EveryRowIsAKnownCommandWithItsModeAndIsFoundByName) {
  std::map<std::string_view, Mode> all;
  // emplace keeps the first mode of a repeated name; repeats are caught by the test above.
  for (const Named& c : kAllCommands) all.emplace(c.name, c.mode);
  const CommandTable& table = built_command_table();
  // With no rows the loop below would check nothing and pass.
  ASSERT_FALSE(table.rows().empty());
  std::set<std::string_view> seen;
  for (const CommandSpec& row : table.rows()) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_TRUE(seen.insert(row.name).second) << "built twice";
    auto known = all.find(row.name);
    // Stops here for an unknown name, since known->second below would read past the end of the
    // map.
    ASSERT_NE(known, all.end()) << "not a command of the interface";
    EXPECT_EQ(row.mode, known->second);
    EXPECT_NE(row.body, nullptr);
    // Compares addresses, not contents: find must hand back the very row that rows() lists, not a
    // copy or another row of equal length.
    EXPECT_EQ(table.find(row.name), &row);
  }
  // The shell's own two are always there.
  EXPECT_NE(table.find("is_elevated"), nullptr);
  EXPECT_NE(table.find("open_data_folder"), nullptr);
}

// A body for rows that are looked up but not run; the lookup test never calls it.
Result<std::string> answer_null(CommandEnv&, const wire::Arguments&) { return std::string("null"); }

// scan_bbb is given before scan_aaa, so the lookup may not lean on the order in which rows are
// passed in. run_scan shares their length of 8 but starts differently.
TEST(CommandTable, MatchesWholeNamesOnlyByLengthAndBytes) {
  // Rows of one length that differ in their last byte only, and a row too long to be a
  // command name, which no lookup can reach.
  const CommandTable table({{"scan_bbb", Mode::background, answer_null},
                            {"scan_aaa", Mode::synchronous, answer_null},
                            {"run_scan", Mode::background, answer_null},
                            {"abcdefghijklmnopqrstuvwx", Mode::synchronous, answer_null},
                            {"abcdefghijklmnopqrstuvwxyz_abc", Mode::synchronous, answer_null}});
  struct Case {
    // An owning string, because one case holds a NUL inside: built with its length of 9, it keeps
    // the last byte, which a plain C string would lose and so match run_scan.
    std::string name;
    const char* found;  // the row's name, or null
  } cases[] = {
      {"run_scan", "run_scan"},
      {"scan_aaa", "scan_aaa"},
      {"scan_bbb", "scan_bbb"},
      {"abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx"},  // the index has no gaps
      {"Run_scan", nullptr},
      {"run_scaN", nullptr},
      {"run_scan ", nullptr},
      {" run_scan", nullptr},
      {"run_sca", nullptr},
      {"scan_aab", nullptr},
      {std::string("run_scan\0", 9), nullptr},
      {"", nullptr},
      {"abcdefghijklmnopqrstuvwxyz_abc", nullptr},  // 30 bytes: unknown at once
  };
  // Near misses change one thing at a time: the case of the first or last byte, a space at either
  // end, or a missing last byte. scan_aab has the right length and falls between scan_aaa and
  // scan_bbb in byte order, so a search that stops at the nearest row would wrongly accept it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandSpec* row = table.find(c.name);
    if (c.found == nullptr) {
      EXPECT_EQ(row, nullptr);
    } else {
      // Must stop on null, since the next line reads the row's name.
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->name, c.found);
    }
  }
}

}  // namespace
}  // namespace corvantix::commands
