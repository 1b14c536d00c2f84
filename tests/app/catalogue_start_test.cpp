// The catalogue's host as the start-up installs it: the executable's folder, the
// current folder and the registry opener, each seen in the module list that the
// command driver (which starts like the program) answers.
#include "app/catalogue_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/driver_harness.h"
#include "common/data_dir.h"
#include "core/winpath.h"
#include "fixtures/registry/test_registry.h"
#include "wire/json.h"
#ifndef _WIN32
#include <filesystem>

#include "platform/linux/standin.h"
#endif

namespace corvantix::testing {
namespace {

// Answers current_executable with the result it was given, which may be an error, so a test
// decides which folder the host is built from. The other two calls do nothing.
class FixedShell final : public platform::ShellIdentity {
 public:
  explicit FixedShell(Result<std::string> exe) : exe_(std::move(exe)) {}
  Result<std::string> current_executable() const override { return exe_; }
  std::uint32_t set_process_app_id(const std::string&) const override { return 0; }
  Status write_shortcut(const platform::ShortcutSpec&) const override { return {}; }

 private:
  Result<std::string> exe_;
};

TEST(CatalogueStart, TheHostNamesTheFoldersAndOpensKeysOfTheRegistry) {
  TempRoot root;
  TestRegistry registry(root);
  // The registry the test's keys are in, as a registry of its own for the opener.
#ifdef _WIN32
  std::shared_ptr<const platform::Registry> opener = platform::make_system_registry();
#else
  std::shared_ptr<const platform::Registry> opener =
      platform::linux_standin::make_registry(root.host_root());
#endif
  const FixedShell shell(std::string("C:\\Apps\\Corvantix\\corvantix.exe"));
  const CatalogueHost host = app::make_catalogue_host(root.ctx(), shell, opener);

  EXPECT_EQ(host.executable_dir, "C:\\Apps\\Corvantix");
  EXPECT_EQ(host.current_dir, root.ctx().fs->current_directory().value_or("unreadable"));
  ASSERT_TRUE(host.registry_key_opens);
  EXPECT_TRUE(host.registry_key_opens("HKCU", registry.base()));
  EXPECT_FALSE(host.registry_key_opens("HKCU", registry.key("Missing")));
  // This key opened under HKCU above, so only the unknown root name can make the answer false.
  EXPECT_FALSE(host.registry_key_opens("HKXX", registry.base()));

  // With no executable path the folder stays unset; with no opener the function can still be
  // called and finds no key.
  const CatalogueHost without =
      app::make_catalogue_host(root.ctx(), FixedShell(make_error("gone")), {});
  EXPECT_EQ(without.executable_dir, std::nullopt);
  EXPECT_FALSE(without.registry_key_opens("HKCU", registry.base()));
}

#ifndef _WIN32
// The ids of the module list a driver reply carries, built-in ones marked with "*".
std::vector<std::string> listed_ids(const ChildRun& run) {
  std::vector<std::string> ids;
  // Lines that are not JSON, or whose "ok" is absent or not an array, are skipped, so a refused
  // request gives an empty list.
  for (const std::string& line : run.out) {
    auto reply = wire::parse_json(line);
    if (!reply || !reply->contains("ok") || !reply->at("ok").is_array()) continue;
    for (const wire::Json& m : reply->at("ok")) {
      ids.push_back((m.at("builtin").get<bool>() ? "*" : "") + m.at("id").get<std::string>());
    }
  }
  return ids;
}

bool has(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// `extra` is pasted in as raw JSON members and must hold at least one, as a comma stands before
// it. Being raw, it can also carry one name twice, which a JSON value tree could not.
std::string module_text(const std::string& id, const std::string& extra) {
  return R"({"id":")" + id + R"(","name":")" + id + R"(","engine":"json",)" + extra + "}";
}

const std::string kListModules = R"({"id":1,"cmd":"list_modules","args":{}})";

// The data folder the driver child sees: the stand-in's own, inside the test's root.
std::string user_module(TempRoot& root, const std::string& id, const std::string& text) {
  const std::string dir =
      winpath::join_all(data_dir(root.ctx()).value_or("unresolved"), "modules", id);
  EXPECT_TRUE(root.ctx().fs->create_directories(dir));
  const std::string file = winpath::join(dir, "manifest.json");
  EXPECT_TRUE(root.ctx().fs->write_file(file, text));
  return file;
}
#endif

// The two modules differ only in their id and the key they ask for: the absent one shows that the
// condition is looked at, the present one that it can hold.
TEST(CatalogueStart, ARegistryKeyConditionHoldsWhenTheKeyExists) {
#ifdef _WIN32
  GTEST_SKIP() << "the driver would read and write the real data folder";
#else
  TempRoot root;
  TestRegistry registry(root);
  // wire::quote adds the quotes and doubles each backslash; a bare backslash in the key's path
  // would not be read as itself.
  user_module(root, "key-present",
              module_text("key-present", R"("when":{"registryKey":)" +
                                             wire::quote("HKCU\\" + registry.base()) + "}"));
  user_module(root, "key-absent",
              module_text("key-absent", R"("when":{"registryKey":)" +
                                            wire::quote("HKCU\\" + registry.key("Missing")) + "}"));
  ChildRun run = run_driver_child(root, {kListModules});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> ids = listed_ids(run);
  EXPECT_TRUE(has(ids, "key-present")) << run.err;
  EXPECT_FALSE(has(ids, "key-absent"));
#endif
}

// The manifest names "code" twice under "overrides"; the module must still load, and show the
// second label.
TEST(CatalogueStart, AnOverridesFolderNamedTwiceLoadsWithTheLaterEntry) {
#ifdef _WIN32
  GTEST_SKIP() << "the driver would read and write the real data folder";
#else
  TempRoot root;
  user_module(root, "twice",
              module_text("twice", R"("discover":{"overrides":{"code":{"label":"First"},)"
                                   R"("code":{"label":"Second","icon":"x"}}})"));
  ChildRun run = run_driver_child(root, {kListModules});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ASSERT_TRUE(has(listed_ids(run), "twice")) << run.err;
  // run.out[0] exists, since an id was found in the output. The text searched for runs from the
  // opening of "overrides" to its closing brace, so it matches only if a single "code" is left.
  EXPECT_NE(run.out[0].find(R"("overrides":{"code":{"label":"Second","icon":"x"}})"),
            std::string::npos)
      << run.out[0];
#endif
}

// The driver runs from a copy because the folder under test is the one the executable itself lies
// in.
TEST(CatalogueStart, AModulesFolderBesideTheExecutableIsTheBuiltInSet) {
#ifdef _WIN32
  GTEST_SKIP() << "the copied driver would read the real data folder";
#else
  TempRoot root;
  // A copy of the driver in a folder of the test's own, with "modules" beside it.
  auto bytes = root.ctx().fs->read_file(build_root_program("corvantix-dispatch"));
  ASSERT_TRUE(bytes) << bytes.error();
  const std::string program = root.write("app\\corvantix-dispatch", *bytes);
  // Only the program's bytes were copied, not its file mode, so the copy needs the right to
  // execute before it can start. std::filesystem works on host paths, hence to_host.
  std::filesystem::permissions(platform::linux_standin::to_host(root.host_root(), program),
                               std::filesystem::perms::owner_all);
  root.write("app\\modules\\beside\\manifest.json", module_text("beside", R"("category":"x")"));

  platform::ProcessSpec spec;
  spec.program = program;
  spec.stdin_data = kListModules + "\n";
  // Points the child at the test's own root, so that it finds the files written above.
  spec.env.emplace_back("CORVANTIX_WINROOT", root.host_root());
  auto ran = root.ctx().processes->run(spec);
  ASSERT_TRUE(ran) << ran.error();
  ASSERT_EQ(ran->exit_code, 0) << ran->err;
  ChildRun run;
  // One request was sent, so only the first line is kept; without a line break, find gives npos
  // and substr keeps the whole output.
  run.out = {ran->out.substr(0, ran->out.find('\n'))};
  // Compared as a whole list, so a module from any other folder fails the test too. The "*" is the
  // mark listed_ids gives built-in modules.
  EXPECT_EQ(listed_ids(run), std::vector<std::string>{"*beside"}) << ran->err;
  // Nothing was extracted.
  const std::string data = data_dir(root.ctx()).value_or("unresolved");
  EXPECT_FALSE(root.ctx().fs->exists(winpath::join(data, "bundled-modules")));
#endif
}

TEST(CatalogueStart, TheLastResortBuiltInFolderLiesBelowTheCurrentFolder) {
#ifdef _WIN32
  GTEST_SKIP() << "the driver would read and write the real data folder";
#else
  TempRoot root;
  // A file where the extraction needs a folder, so the extraction fails.
  const std::string data = data_dir(root.ctx()).value_or("unresolved");
  ASSERT_TRUE(root.ctx().fs->create_directories(data));
  // Only the parent was created as a folder; the name itself is taken by a plain file, so no
  // folder of that name can be made there.
  ASSERT_TRUE(root.ctx().fs->write_file(winpath::join(data, "bundled-modules"), "in the way"));
  root.write("work\\modules\\builtin\\here\\manifest.json", module_text("here", R"("icon":"h")"));

  platform::ProcessSpec spec;
  spec.program = build_root_program("corvantix-dispatch");
  spec.stdin_data = kListModules + "\n";
  // Makes "work" the child's current folder, which is what leads it to the manifest written above.
  spec.working_dir = root.path("work");
  spec.env.emplace_back("CORVANTIX_WINROOT", root.host_root());
  auto ran = root.ctx().processes->run(spec);
  ASSERT_TRUE(ran) << ran.error();
  ASSERT_EQ(ran->exit_code, 0) << ran->err;
  ChildRun run;
  run.out = {ran->out.substr(0, ran->out.find('\n'))};
  EXPECT_EQ(listed_ids(run), std::vector<std::string>{"*here"}) << ran->err;
  // Found by its full path, not as ".\modules\builtin".
  const std::string folder = root.path("work\\modules\\builtin");
  // The line break ends the match, so a longer path that merely starts with this folder does not
  // count.
  EXPECT_NE(ran->err.find("[corvantix] scanning modules in " + folder + "\n"), std::string::npos)
      << ran->err;
#endif
}

}  // namespace
}  // namespace corvantix::testing
