/*
 * Checks the search for bare program names on files in a temporary root, and the rule that decides
 * which program texts may be started. search_path and launch_program take PATH and PATHEXT as
 * arguments, so these checks do not depend on the variables of the test process. Both answer with
 * the text to use or with nothing. The last test then gives the stricter rule to a real launcher,
 * to see that it holds for actual starts.
 */
#include "platform/win32/program_search.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "core/winpath.h"
#include "platform/win32/ports.h"
#include "platform/win32/wide.h"
#include "support/temp_root.h"

namespace corvantix::platform::win32 {
namespace {

// The second folder stands in PATH within quotes, as its name has a space. "later" is found only
// if the search takes those quotes off.
TEST(Win32ProgramSearch, FindsByPathAndPathextSkippingUnsafeEntries) {
  testing::TempRoot root;
  const std::string bin = root.path("bin");
  const std::string other = root.path("other dir");
  root.write("bin\\tool.exe", "");
  root.write("bin\\script.cmd", "");
  root.write("bin\\plain", "");
  root.write("other dir\\later.exe", "");
  root.write("other dir\\tool.com", "");
  ASSERT_TRUE(root.ctx().fs->create_directories(root.path("bin\\folder.exe")));
  // Relative and empty entries come first: they must not be searched.
  const std::string path = "bin;;.;" + bin + ";\"" + other + "\"";
  const std::string pathext = ".COM;.EXE;.CMD";

  struct Case {
    const char* name;
    std::optional<std::string> expected;
  };
  // For "tool", bin has no tool.COM but does have a match for .EXE, which settles it; the tool.com
  // in the other folder does not count although .COM is listed first. A name that already has its
  // extension keeps the caller's spelling, as "TOOL.EXE" shows.
  const Case cases[] = {
      // The first folder wins over an extension listed earlier; PATHEXT's spelling is used.
      {"tool", winpath::join(bin, "tool.EXE")},
      {"tool.exe", winpath::join(bin, "tool.exe")},
      {"TOOL.EXE", winpath::join(bin, "TOOL.EXE")},
      {"script", winpath::join(bin, "script.CMD")},
      {"later", winpath::join(other, "later.EXE")},
      {"plain", std::nullopt},       // no extension of PATHEXT, and a bare name is not run
      {"folder.exe", std::nullopt},  // a folder is no program
      {"missing", std::nullopt},
      {"bin\\tool.exe", std::nullopt},  // only bare names are searched
  };
  for (const Case& c : cases) {
    EXPECT_EQ(search_path(c.name, path, pathext), c.expected) << c.name;
  }
}

TEST(Win32ProgramSearch, EmptyPathextMeansTheWindowsDefault) {
  testing::TempRoot root;
  root.write("bin\\job.bat", "");
  // An empty list does not mean "no extensions": job.bat is found, and the answer ends in .BAT as
  // the default list spells it.
  EXPECT_EQ(search_path("job", root.path("bin"), ""), root.path("bin\\job.BAT"));
}

TEST(Win32ProgramSearch, NothingIsFoundThroughTheCurrentFolder) {
  testing::TempRoot root;
  root.write("here.exe", "");
  wchar_t old_dir[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, old_dir), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(to_wide(root.dir()).c_str()));
  // here.exe does lie in the current folder, so searching "." or the empty entry would find it.
  auto found = search_path("here", ".;;here", ".EXE");
  // The current folder belongs to the whole process, and Windows does not remove a folder that is
  // some process's current one, so it is set back before the root is cleaned up.
  SetCurrentDirectoryW(old_dir);
  // The message is built only when the check fails, and then `found` holds a value.
  EXPECT_FALSE(found) << *found;
}

TEST(Win32ProgramSearch, AnElevatedProcessStartsFullPathsOnly) {
  testing::TempRoot root;
  const std::string bin = root.path("bin");
  const std::string pwsh = root.write("bin\\pwsh.exe", "");
  struct Case {
    std::string program;
    std::optional<std::string> searched, elevated;
  };
  // Full paths pass unchanged, without a look at the disk. With the search, only bare names are
  // looked up and other relative forms are handed on as written. The stricter rule refuses them,
  // including "C:pwsh.exe", which has a drive but is relative to that drive's current folder, and
  // the network path.
  const Case cases[] = {
      {pwsh, pwsh, pwsh},
      {"C:/Windows/x.exe", "C:/Windows/x.exe", "C:/Windows/x.exe"},
      {"pwsh.exe", pwsh, std::nullopt},
      {"pwsh", winpath::join(bin, "pwsh.EXE"), std::nullopt},  // PATHEXT's spelling
      {"sub\\pwsh.exe", "sub\\pwsh.exe", std::nullopt},
      {"..\\pwsh.exe", "..\\pwsh.exe", std::nullopt},
      {"C:pwsh.exe", "C:pwsh.exe", std::nullopt},
      {"\\\\host\\share\\pwsh.exe", "\\\\host\\share\\pwsh.exe", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(launch_program(c.program, ProgramLookup::search_path, bin, ".EXE"), c.searched)
        << c.program;
    EXPECT_EQ(launch_program(c.program, ProgramLookup::full_paths_only, bin, ".EXE"), c.elevated)
        << c.program;
  }
  // The launcher of an elevated process finds nothing through PATH and starts no bare name.
  const std::unique_ptr<ProcessLauncher> elevated =
      make_process_launcher(ProgramLookup::full_paths_only);
  EXPECT_EQ(elevated->find_in_path("cmd.exe"), std::nullopt);
  ProcessSpec spec;
  spec.program = "cmd.exe";
  spec.args = {"/c", "exit 0"};
  EXPECT_FALSE(elevated->run(spec).ok());
  // The same program by its full path must run, which shows that the refusal above came from the
  // bare name.
  spec.program = elevated->system_program("cmd.exe");
  Result<ProcessOutput> ran = elevated->run(spec);
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_EQ(ran->exit_code, 0);
}

}  // namespace
}  // namespace corvantix::platform::win32
