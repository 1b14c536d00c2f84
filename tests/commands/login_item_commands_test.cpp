// Broken login items, registry backups and context-menu entries through the command
// driver as a child process, over the stand-in registry and drive of the test's root:
// the two broken items listed and removed with the removal routines' audit lines, the
// backup listed and restored, a verb hidden with its own audit line.
#include <gtest/gtest.h>

#include "commands/driver_harness.h"
#include "common/data_dir.h"
#include "core/text.h"
#include "core/winpath.h"
#include "forensics/shell_link_builder.h"
#include "platform/registry.h"
#include "wire/json.h"
#include "wire/reader.h"

namespace corvantix::testing {
namespace {

#ifndef _WIN32

constexpr char kLoginRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Returns the first output line that parses and carries this id, skipping lines that are not JSON
// or have no id. With no match it records a failure without stopping the test and returns a
// default value, so the caller's next check runs on that.
wire::Json login_reply(const ChildRun& run, int id) {
  for (const std::string& line : run.out) {
    auto v = wire::parse_json(line);
    if (v && v->contains("id") && v->at("id") == id) return *v;
  }
  ADD_FAILURE() << "no reply " << id;
  return {};
}

// Flattens each audit line to "action target ok" or "action target failed error", so tests can
// compare plain strings. The error field is read only when ok is false. A file that cannot be read
// gives an empty list, and pieces that do not parse are skipped.
std::vector<std::string> login_audit(TempRoot& root) {
  std::vector<std::string> out;
  auto text = root.ctx().fs->read_file(winpath::join(*data_dir(root.ctx()), "audit.log"));
  if (!text) return out;
  for (const std::string& line : split_collect(*text, '\n')) {
    auto v = wire::parse_json(line);
    if (!v) continue;
    out.push_back(
        v->at("action").get<std::string>() + " " + v->at("target").get<std::string>() +
        (v->at("ok").get<bool>() ? " ok" : " failed " + v->at("error").get<std::string>()));
  }
  return out;
}

// Uses EXPECT because an ASSERT cannot be used in a function that returns a value; after a bad
// exit code the output is still handed back.
ChildRun login_run(TempRoot& root, const std::string& request) {
  ChildRun run = run_driver_child(root, {request});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return run;
}

TEST(LoginItemCommands, BrokenItemsAreListedRemovedAndTheBackupRestored) {
  TempRoot root;
  auto registry = platform::linux_standin::make_registry(root.host_root());
  // The text is escaped twice, once for C++ and once for the .reg format. Gone ends up as
  // "C:\Apps\gone.exe" --tray with its quotes, and Here as C:\Apps\here.exe without any.
  ASSERT_TRUE(registry->import_reg(
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
      "\"Gone\"=\"\\\"C:\\\\Apps\\\\gone.exe\\\" --tray\"\r\n"
      "\"Here\"=\"C:\\\\Apps\\\\here.exe\"\r\n"));
  const std::string startup =
      *root.ctx().env->get("APPDATA") + "\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";
  ASSERT_TRUE(root.ctx().fs->create_directories(startup));
  ASSERT_TRUE(root.ctx().fs->create_directories("C:\\Apps"));
  // The target of Here must exist, otherwise that value would be listed as broken too and the
  // count of two below would fail.
  ASSERT_TRUE(root.ctx().fs->write_file("C:\\Apps\\here.exe", "MZ"));
  // The shortcut points at a file that is never created, which makes it the second broken item.
  ShellLinkSpec spec;
  spec.link_info = LinkInfoSpec{};
  spec.link_info->base_path = "C:\\Apps\\vanished.exe";
  const std::string shortcut = startup + "\\Vanished.lnk";
  ASSERT_TRUE(root.ctx().fs->write_file(shortcut, build_shell_link(spec)));

  const wire::Json listed =
      login_reply(login_run(root, R"({"id":1,"cmd":"broken_login_items_list","args":{}})"), 1);
  ASSERT_TRUE(listed.contains("ok")) << listed.dump();
  const std::string run_id = std::string("reg::HKCU::") + kLoginRunKey + "::Gone";
  ASSERT_EQ(listed.at("ok").size(), 2u) << listed.dump();
  // The id is left blank in the literal and filled in afterwards, so the key path is built in one
  // place and not escaped again by hand.
  wire::Json first = *wire::parse_json(R"({"id":"","name":"Gone","source":"Registry",
      "sourceDetail":"HKCU Run","command":"\"C:\\Apps\\gone.exe\" --tray",
      "resolvedTarget":"C:\\Apps\\gone.exe",
      "reason":"file does not exist: C:\\Apps\\gone.exe","icon":"\uD83E\uDE9F",
      "removable":true})");
  first["id"] = run_id;
  EXPECT_EQ(listed.at("ok")[0].dump(), first.dump());
  EXPECT_EQ(listed.at("ok")[1].at("id"), "file::" + shortcut);

  // Dumping the ids as JSON escapes their backslashes; pasted in raw they would break the request.
  wire::Json ids = wire::Json::array({run_id, "file::" + shortcut});
  const wire::Json removed =
      login_reply(login_run(root, R"({"id":2,"cmd":"broken_login_items_remove","args":{"ids":)" +
                                      ids.dump() + "}}"),
                  2);
  EXPECT_EQ(removed.at("ok").at("removed").size(), 2u) << removed.dump();
  EXPECT_EQ(removed.at("ok").at("failed").size(), 0u) << removed.dump();
  EXPECT_FALSE(root.ctx().fs->exists(shortcut));
  const std::vector<std::string> audit = login_audit(root);
  // Two lines for two removals also shows that the earlier listing run added nothing to the log.
  ASSERT_EQ(audit.size(), 2u);
  // The target of a deleted value is its key; the value name Gone does not appear in the line.
  EXPECT_EQ(audit[0], std::string("reg-delete-value HKCU\\") + kLoginRunKey + " ok");
  EXPECT_EQ(audit[1], "recycle " + shortcut + " ok");

  const wire::Json backups =
      login_reply(login_run(root, R"({"id":3,"cmd":"list_registry_backups","args":{}})"), 3);
  // Two items were removed but one backup is expected, since only one of them lived in the
  // registry.
  ASSERT_EQ(backups.at("ok").size(), 1u) << backups.dump();
  const std::string backup = backups.at("ok")[0].at("path").get<std::string>();
  const wire::Json restored =
      login_reply(login_run(root, R"({"id":4,"cmd":"restore_registry_backup","args":{"path":)" +
                                      wire::Json(backup).dump() + "}}"),
                  4);
  // A successful restore has nothing to return, so ok is present and null; the registry itself is
  // checked next.
  EXPECT_TRUE(restored.contains("ok") && restored.at("ok").is_null()) << restored.dump();
  auto key = registry->open_key(platform::RegistryHive::current_user, kLoginRunKey);
  ASSERT_TRUE(key);
  EXPECT_TRUE((*key)->value("Gone")->has_value());
}

TEST(LoginItemCommands, HidingAVerbWritesLegacyDisableAndOneAuditLinePerCall) {
  TempRoot root;
  auto registry = platform::linux_standin::make_registry(root.host_root());
  ASSERT_TRUE(
      registry->import_reg("Windows Registry Editor Version 5.00\r\n\r\n"
                           "[HKEY_CLASSES_ROOT\\Directory\\shell\\Tidy]\r\n"
                           "@=\"Tidy up\"\r\n"));
  // The id is the full path of the parent shell key, then "::" and the verb's key name.
  const std::string id = "Registry::HKEY_CLASSES_ROOT\\Directory\\shell::Tidy";
  const wire::Json listed =
      login_reply(login_run(root, R"({"id":1,"cmd":"list_context_menu_entries","args":{}})"), 1);
  ASSERT_EQ(listed.at("ok").size(), 1u) << listed.dump();
  EXPECT_EQ(listed.at("ok")[0].at("id"), id);
  EXPECT_EQ(listed.at("ok")[0].at("displayName"), "Tidy up");

  const wire::Json hidden =
      login_reply(login_run(root, R"({"id":2,"cmd":"set_context_menu_disabled","args":{"id":)" +
                                      wire::Json(id).dump() + R"(,"disabled":true}})"),
                  2);
  EXPECT_EQ(hidden.at("ok").dump(),
            wire::Json({{"id", id}, {"ok", true}, {"disabled", true}, {"message", "OK"}}).dump());
  // Same verb name, but under a parent key that the command does not accept.
  const std::string bad = "Registry::HKEY_CLASSES_ROOT\\txtfile\\shell::Tidy";
  const wire::Json refused =
      login_reply(login_run(root, R"({"id":3,"cmd":"set_context_menu_disabled","args":{"id":)" +
                                      wire::Json(bad).dump() + R"(,"disabled":false}})"),
                  3);
  // The refusal comes back inside an ok reply, with the reason in message. The request asked for
  // disabled false, yet the answer carries true, so the field does not echo the request.
  EXPECT_EQ(refused.at("ok").at("message"), "not a context-menu entry: " + bad);
  EXPECT_EQ(refused.at("ok").at("disabled"), true);

  auto key = registry->open_key(platform::RegistryHive::classes_root, "Directory\\shell\\Tidy");
  ASSERT_TRUE(key);
  EXPECT_EQ(*(*key)->value("LegacyDisable"), platform::registry_text_value("LegacyDisable", ""));
  // The refused call is logged as well. The action follows the requested state, so disabled false
  // gives ctxmenu-enable.
  EXPECT_EQ(login_audit(root),
            (std::vector<std::string>{
                "ctxmenu-disable " + id + " ok",
                "ctxmenu-enable " + bad + " failed not a context-menu entry: " + bad}));
}

#endif

}  // namespace
}  // namespace corvantix::testing
