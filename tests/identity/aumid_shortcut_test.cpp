// The shortcut routine's decisions and texts, over a fake shell: when it writes, what
// it writes, the marker, and how each failure is reported.
#include "identity/aumid_shortcut.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/fake_ports.h"
#include "core/winpath.h"
#include "identity/app_id.h"
#include "identity/app_user_model_id.h"
#include "support/temp_root.h"

namespace corvantix::identity {
namespace {

// Writes a placeholder file for each shortcut, so the next start finds it.
class FakeShell final : public platform::ShellIdentity {
 public:
  // Keeps a reference, so the file system has to outlive the shell and must not be replaced in the
  // context.
  explicit FakeShell(const platform::FileSystem& fs) : fs_(fs) {}
  // Holds either a path or an error, so a test can also make the lookup of the executable fail.
  Result<std::string> exe = std::string();
  std::uint32_t hresult = 0;
  // When set, write_shortcut fails with this text and creates no file.
  std::optional<std::string> write_error;
  // Mutable because the interface's methods are const and still have to record their calls.
  mutable std::vector<platform::ShortcutSpec> written;
  mutable std::vector<std::string> app_ids;

  Result<std::string> current_executable() const override { return exe; }
  std::uint32_t set_process_app_id(const std::string& app_id) const override {
    app_ids.push_back(app_id);
    return hresult;
  }
  Status write_shortcut(const platform::ShortcutSpec& spec) const override {
    // Recorded before the error check, so a refused write counts as an attempt: the row "the shell
    // refuses" expects one write.
    written.push_back(spec);
    if (write_error) return make_error(*write_error);
    return fs_.write_file(spec.path, "shortcut");
  }

 private:
  const platform::FileSystem& fs_;
};

// A test root with APPDATA and Local AppData of its own and an executable in "app".
struct Machine {
  // Must stay above shell: members are initialised in the order they are declared, and shell takes
  // its file system from root.
  testing::TempRoot root;
  FakeShell shell{*root.ctx().fs};
  Machine() {
    // Only APPDATA is set here. Local AppData comes from the known folders instead, so a test can
    // take away either one alone.
    root.ctx().env = std::make_unique<testing::ExactEnvironment>(
        std::map<std::string, std::string>{{"APPDATA", roaming()}});
    root.ctx().folders =
        std::make_unique<testing::FixedFolders>(std::map<platform::KnownFolder, std::string>{
            {platform::KnownFolder::LocalAppData, local()}});
    // The file really exists below the root, and its path is what the shell reports as the running
    // executable.
    shell.exe = root.write("app\\corvantix.exe", "MZ");
  }
  std::string roaming() const { return root.path("Roaming"); }
  std::string local() const { return root.path("Local"); }
  std::string link() const {
    return winpath::join_all(roaming(), "Microsoft", "Windows", "Start Menu", "Programs",
                             "Corvantix.lnk");
  }
  std::string marker() const { return winpath::join_all(local(), "Corvantix", ".aumid-bound"); }
  std::string marker_text() { return root.ctx().fs->read_file(marker()).value_or("<none>"); }
  // One start: the routine's message, or "" when it prints nothing.
  std::string start() {
    // Calls the routine itself and not ensure_aumid_shortcut, which acts once per process, so one
    // test can play several starts.
    return aumid_shortcut_message(write_aumid_shortcut(root.ctx(), shell, kAppUserModelId),
                                  kAppUserModelId)
        .value_or("");
  }
};

// Begins without link or marker and checks every field handed to the shell, then the marker.
TEST(AumidShortcut, FirstStartWritesTheShortcutAndTheMarker) {
  Machine m;
  EXPECT_EQ(m.start(), "[aumid-shortcut] wrote new shortcut for 'com.corvantix.app'\n");
  ASSERT_EQ(m.shell.written.size(), 1u);
  const platform::ShortcutSpec& s = m.shell.written[0];
  EXPECT_EQ(s.path, m.link());
  EXPECT_EQ(s.target, *m.shell.exe);
  EXPECT_EQ(s.working_dir, m.root.path("app"));
  EXPECT_EQ(s.description, "Corvantix - Clean, tune and maintain Windows");
  EXPECT_EQ(s.icon_path, *m.shell.exe);  // no icon.ico anywhere near
  EXPECT_EQ(s.icon_index, 0);
  EXPECT_EQ(s.app_user_model_id, "com.corvantix.app");
  // The marker is the app id, a line break and the executable path, with no line break at the end.
  // Later starts compare against exactly this text.
  EXPECT_EQ(m.marker_text(), "com.corvantix.app\n" + *m.shell.exe);
}

// A start stays silent only if something exists at the shortcut's path and the marker matches the
// current id and executable exactly. Every other state leads to a full rewrite.
TEST(AumidShortcut, LaterStartsWriteOnlyWhenTheBindingIsNoLongerOnDisk) {
  struct Case {
    const char* what;
    // Run between the first and the second start to alter what the second one finds.
    std::function<void(Machine&)> change;
    bool rewritten;
  };
  const Case cases[] = {
      {"nothing changed", [](Machine&) {}, false},
      {"the shortcut name is taken by a folder",
       [](Machine& m) {
         ASSERT_TRUE(m.root.ctx().fs->remove_file(m.link()));
         // A folder under the shortcut's name also counts as present, so nothing is written and
         // the folder stays.
         ASSERT_TRUE(m.root.ctx().fs->create_directories(m.link()));
       },
       false},
      {"the executable moved",
       [](Machine& m) { m.shell.exe = m.root.write("moved\\corvantix.exe", "MZ"); }, true},
      {"the marker ends in a line break",
       [](Machine& m) { ASSERT_TRUE(m.root.ctx().fs->append_file(m.marker(), "\n")); }, true},
      {"the marker is not UTF-8",
       [](Machine& m) {
         // The byte FF cannot occur in valid UTF-8, so this marker is unreadable as text and is
         // treated as not matching.
         ASSERT_TRUE(m.root.ctx().fs->write_file(m.marker(), "com.corvantix.app\n\xFF"));
       },
       true},
      {"the marker is gone",
       [](Machine& m) { ASSERT_TRUE(m.root.ctx().fs->remove_file(m.marker())); }, true},
      {"the shortcut is gone",
       [](Machine& m) { ASSERT_TRUE(m.root.ctx().fs->remove_file(m.link())); }, true},
  };
  for (const Case& c : cases) {
    Machine m;
    // The first start has to write, otherwise the second would have no binding to compare with.
    ASSERT_NE(m.start(), "") << c.what;
    c.change(m);
    const std::string message = m.start();
    if (c.rewritten) {
      EXPECT_EQ(message, "[aumid-shortcut] wrote new shortcut for 'com.corvantix.app'\n") << c.what;
      ASSERT_EQ(m.shell.written.size(), 2u) << c.what;
      EXPECT_EQ(m.shell.written[1].target, *m.shell.exe) << c.what;
    } else {
      EXPECT_EQ(message, "") << c.what;
      EXPECT_EQ(m.shell.written.size(), 1u) << c.what;
    }
    // Holds in both branches: an untouched marker still matches, and a rewritten one names the
    // executable as it is now, including the moved one.
    EXPECT_EQ(m.marker_text(), "com.corvantix.app\n" + *m.shell.exe) << c.what;
  }
}

// The writes column shows how far the routine got: 0 means it stopped before reaching the shell, 1
// means the shell itself failed.
TEST(AumidShortcut, FailuresAreReportedAndLeaveNoMarker) {
  struct Case {
    const char* what;
    std::function<void(Machine&)> setup;
    std::string message_start;
    std::size_t writes;
  };
  // In the last row a plain file named Microsoft sits where a folder is needed, so the path to the
  // shortcut cannot be created. Only the start of that message is given, because the rest depends
  // on the path and the system's error.
  const Case cases[] = {
      {"no APPDATA",
       [](Machine& m) {
         m.root.ctx().env =
             std::make_unique<testing::ExactEnvironment>(std::map<std::string, std::string>{});
       },
       "[aumid-shortcut] failed: %APPDATA% is not set\n", 0},
      {"no executable path", [](Machine& m) { m.shell.exe = make_error("access denied"); },
       "[aumid-shortcut] failed: current_exe: access denied\n", 0},
      {"an executable without folder",
       [](Machine& m) { m.shell.exe = std::string("corvantix.exe"); },
       "[aumid-shortcut] failed: exe has no parent dir\n", 0},
      {"the shell refuses",
       [](Machine& m) { m.shell.write_error = "SetPath: bad path (0x80070057)"; },
       "[aumid-shortcut] failed: SetPath: bad path (0x80070057)\n", 1},
      {"the Start-menu folder cannot be made",
       [](Machine& m) { m.root.write("Roaming\\Microsoft", "a file"); },
       "[aumid-shortcut] failed: create ", 0},
  };
  for (const Case& c : cases) {
    Machine m;
    c.setup(m);
    // Searching backwards from position 0 can match only there, so this tests for a prefix.
    EXPECT_EQ(m.start().rfind(c.message_start, 0), 0u) << c.what;
    EXPECT_EQ(m.shell.written.size(), c.writes) << c.what;
    // A marker left after a failure could make later starts believe the binding was in place.
    EXPECT_FALSE(m.root.ctx().fs->exists(m.marker())) << c.what;
  }
}

TEST(AumidShortcut, WithoutLocalAppDataTheShortcutIsWrittenButNotTheMarker) {
  Machine m;
  m.root.ctx().folders =
      std::make_unique<testing::FixedFolders>(std::map<platform::KnownFolder, std::string>{});
  EXPECT_EQ(aumid_marker_path(m.root.ctx()), std::nullopt);
  // The shortcut is written before the marker's folder is looked up, so the message reports a
  // failure although the link already exists.
  EXPECT_EQ(m.start(), "[aumid-shortcut] failed: no LOCALAPPDATA\n");
  EXPECT_EQ(m.shell.written.size(), 1u);
  // Without a marker every start writes again.
  EXPECT_EQ(m.start(), "[aumid-shortcut] failed: no LOCALAPPDATA\n");
  EXPECT_EQ(m.shell.written.size(), 2u);
}

// The executable lies three folders deep, in a\b\c. Its own folder is searched first, with
// icon.ico directly beside it ahead of resources\icons, and then the folders above.
TEST(AumidShortcut, TheIconIsTheFirstIconFileNearTheExecutable) {
  struct Case {
    std::vector<std::string> files;    // written below the root
    std::vector<std::string> folders;  // created below the root
    std::string want;                  // relative to the root; empty: none
  };
  // The nearer folder wins: a\icons is taken before icons at the root. A folder that happens to be
  // named icon.ico is passed over and the search goes on, which the last two rows show.
  const Case cases[] = {
      {{}, {}, ""},
      {{"a\\b\\c\\resources\\icons\\icon.ico"}, {}, "a\\b\\c\\resources\\icons\\icon.ico"},
      {{"a\\b\\c\\icon.ico", "a\\b\\c\\resources\\icons\\icon.ico"}, {}, "a\\b\\c\\icon.ico"},
      {{"a\\icons\\icon.ico"}, {}, "a\\icons\\icon.ico"},
      {{"icons\\icon.ico"}, {}, "icons\\icon.ico"},
      {{"a\\icons\\icon.ico", "icons\\icon.ico"}, {"a\\b\\c\\icon.ico"}, "a\\icons\\icon.ico"},
      {{}, {"a\\b\\c\\icon.ico", "a\\b\\c\\resources\\icons\\icon.ico"}, ""},
  };
  for (const Case& c : cases) {
    testing::TempRoot root;
    const std::string exe = root.write("a\\b\\c\\corvantix.exe", "MZ");
    for (const auto& f : c.files) root.write(f, "ico");
    for (const auto& d : c.folders) ASSERT_TRUE(root.ctx().fs->create_directories(root.path(d)));
    const auto icon = find_shortcut_icon(root.ctx(), exe);
    if (c.want.empty()) {
      EXPECT_EQ(icon, std::nullopt) << c.files.size();
      continue;
    }
    auto canonical = root.ctx().fs->canonical(root.path(c.want));
    ASSERT_TRUE(canonical) << canonical.error();
    EXPECT_EQ(icon, "\\\\?\\" + *canonical) << c.want;
  }
}

// The once-only state belongs to the process, not to the Machine. Another test calling
// ensure_aumid_shortcut earlier in the same process would leave this one without output.
TEST(AumidShortcut, EnsureRunsOncePerProcess) {
  Machine m;
  ::testing::internal::CaptureStderr();
  ensure_aumid_shortcut(m.root.ctx(), m.shell);
  ensure_aumid_shortcut(m.root.ctx(), m.shell);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[aumid-shortcut] wrote new shortcut for 'com.corvantix.app'\n");
  EXPECT_EQ(m.shell.written.size(), 1u);
}

// Zero is success and logs nothing. Any other code is padded to eight digits, so 0x1 appears as
// 0x00000001.
TEST(AppUserModelId, AFailureCodeIsLoggedInUpperCaseHex) {
  struct Case {
    std::uint32_t hresult;
    std::string line;  // empty: nothing is logged
  };
  const Case cases[] = {
      {0, ""},
      {0x80070057, "[aumid] SetCurrentProcessExplicitAppUserModelID failed: HRESULT 0x80070057"},
      {0x1, "[aumid] SetCurrentProcessExplicitAppUserModelID failed: HRESULT 0x00000001"},
      {0x8000FFFF, "[aumid] SetCurrentProcessExplicitAppUserModelID failed: HRESULT 0x8000FFFF"},
  };
  for (const Case& c : cases) {
    Machine m;
    m.shell.hresult = c.hresult;
    // headless.log is read back from this folder further down, so the folder is created first.
    ASSERT_TRUE(m.root.ctx().fs->create_directories(winpath::join(m.local(), "Corvantix")));
    ::testing::internal::CaptureStderr();
    set_app_user_model_id(m.root.ctx(), m.shell);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The id is passed to the shell exactly once, whether or not the call reports a failure.
    EXPECT_EQ(m.shell.app_ids, std::vector<std::string>{"com.corvantix.app"});
    EXPECT_EQ(err, c.line.empty() ? "" : c.line + "\n");
    const std::string log =
        m.root.ctx()
            .fs->read_file(winpath::join_all(m.local(), "Corvantix", "headless.log"))
            .value_or("");
    // A log that was never created also reads as empty, so both cases pass here.
    if (c.line.empty()) {
      EXPECT_EQ(log, "");
    } else {
      // The log puts a prefix ending in "] " before the message, so the line is searched for
      // instead of compared whole as on stderr.
      EXPECT_NE(log.find("] " + c.line + "\n"), std::string::npos) << log;
    }
  }
}

}  // namespace
}  // namespace corvantix::identity
