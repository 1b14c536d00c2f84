// The PowerShell engine against a fake interpreter (tests/tools/fake_pwsh) that plays
// back recorded outputs, on a private folder the fake can reach by its Windows path.
#include "modules/engine_powershell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/fake_ports.h"
#include "core/winpath.h"
#include "modules/scan_hooks.h"
#include "settings/global_ignore_paths.h"
#include "support/temp_root.h"
#include "support/test_paths.h"
#include "wire/json.h"

namespace corvantix {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testing::TempRoot;

// A host folder as a Windows path: drive Z: is the host's "/" (the stand-in and Wine).
std::string host_folder(const std::string& host_path) {
  // Only the slashes and the drive prefix change, so a host path of /tmp/x becomes Z:\tmp\x.
  return "Z:" + winpath::to_backslashes(host_path);
}

std::string fake_interpreter() {
#ifdef _WIN32
  return host_folder(::corvantix::testing::test_bin_dir() + "/fake_pwsh.exe");
#else
  return host_folder(::corvantix::testing::test_bin_dir() + "/fake_pwsh");
#endif
}

// Passed as module_dir, so a script such as one-object.ps1 is looked up here by name instead of
// being taken as script text.
const std::string kRecordings = host_folder(::corvantix::testing::fixtures_dir() + "/psengine");

// Says yes to the first question about cancellation, so an engine run under this sink has to stop
// before it stages a script or starts a process.
class CancelledSink final : public ScanProgressSink {
 public:
  bool cancelled() const override { return true; }
  void counted(std::string_view, std::uint64_t) override {}
};

class PowerShellEngine : public ::testing::Test {
 protected:
  // The order matters: temp_ is derived from work_, and the folders and environment below are
  // built from both. Where there is a host root, substr(2) drops the drive from dir(): with a host
  // root of /r and a dir() of C:\t, work_ becomes Z:\r\C\t.
  PowerShellEngine() {
    // The fake reads its script by path, so the working folder is named by a path that
    // needs no stand-in root: Z: and the host path on Linux, the real path on Windows.
    work_ = root_.host_root().empty() ? root_.dir()
                                      : host_folder(root_.host_root() + "/C" +
                                                    winpath::to_backslashes(root_.dir().substr(2)));
    temp_ = winpath::join(work_, "tmp");
    EXPECT_TRUE(root_.ctx().fs->create_directories(temp_));
    // Temp points at a folder private to this test, so temp_entries() sees whatever the engine
    // stages there and nothing from other programs.
    root_.ctx().folders =
        std::make_unique<testing::FixedFolders>(std::map<platform::KnownFolder, std::string>{
            {platform::KnownFolder::Temp, temp_}, {platform::KnownFolder::Profile, work_}});
    // IN exists for the scan roots written as %IN%. A name missing from this map, such as NOPE,
    // stands for a root that cannot be expanded.
    root_.ctx().env = std::make_unique<testing::ExactEnvironment>(
        std::map<std::string, std::string>{{"TEMP", temp_}, {"IN", winpath::join(work_, "in")}});
    options_.locate_interpreter = [](const platform::Context&) { return fake_interpreter(); };
    // Diagnostics are collected instead of printed. The vector keeps growing over the whole test,
    // so a loop that counts lines must clear it before each run.
    options_.diagnostic = [this](std::string_view line) { lines_.emplace_back(line); };
  }
  // The ignore list is reached through a global accessor and outlives the fixture. Without this
  // reset, the paths ignored by one test would still filter the items of the next.
  ~PowerShellEngine() override { settings::global_ignore_paths().replace({}); }

  // The same script field carries either a file name or inline text. A name is given together with
  // module_dir; without a folder the engine has just the text to go by.
  static Manifest module(std::optional<std::string> script,
                         std::optional<std::string> module_dir = std::nullopt) {
    Manifest m;
    m.id = "ps-test";
    m.name = "PS test";
    m.icon = "\U0001F9EA";
    m.engine = EngineKind::powershell;
    m.script = std::move(script);
    m.module_dir = std::move(module_dir);
    return m;
  }

  // Each run uses the fixture's context and options, so a test changes root_.ctx() or options_
  // first and then calls this.
  ScanResult run(const Manifest& m, std::optional<std::string> action = std::nullopt) {
    return run_powershell_module(root_.ctx(), m, action, options_);
  }

  // Creates the parent folders too and returns the full Windows path, ready to be put into a
  // script's output. The content hardly matters, since the sizes the tests check are the ones the
  // script prints.
  std::string file(const std::string& relative, const std::string& content = "x") {
    const std::string p = winpath::join(work_, relative);
    EXPECT_TRUE(root_.ctx().fs->create_directories(winpath::parent(p)));
    EXPECT_TRUE(root_.ctx().fs->write_file(p, content));
    return p;
  }

  // Used after a run to show that no staged script was left behind. A failed listing yields an
  // empty vector.
  std::vector<std::string> temp_entries() {
    std::vector<std::string> names;
    auto listing = root_.ctx().fs->list_dir(temp_);
    if (listing) {
      for (const auto& e : *listing) names.push_back(e.name);
    }
    return names;
  }

  // The reference points into r, so the result must be held in a named variable while it is used.
  // at(0) throws on an empty result, which is why the tests assert the item count first.
  static const wire::Json& meta(const ScanResult& r) { return r.items.at(0).meta.get(); }

  TempRoot root_;
  std::string work_;
  std::string temp_;
  PowerShellModuleOptions options_;
  std::vector<std::string> lines_;
};

// The diagnostic is compared by its beginning because the rest may be a parser message or a very
// long error text.
struct Recording {
  std::string script;
  std::size_t items;
  std::string diagnostic_prefix;  // empty: no diagnostic at all
};

// A failure of any kind, be it output that does not parse or a non-zero exit, must give zero items
// and exactly one diagnostic. Clean runs must stay silent, even with 1100 items.
TEST_F(PowerShellEngine, PlaysBackEachRecordedOutputAsTheFormatSays) {
  const std::vector<Recording> cases = {
      {"nothing.ps1", 0, ""},
      {"empty-array.ps1", 0, ""},
      {"one-object.ps1", 1, ""},
      {"bom-array.ps1", 1, ""},
      {"flood.ps1", 1100, ""},
      {"bad-kind.ps1", 0, "[corvantix] PS module ps-test JSON parse error: "},
      {"exit-with-stderr.ps1", 0,
       "[corvantix] PS module ps-test exited exit code: 1: Get-ChildItem : Access is denied.\n"},
      {"flood-failing.ps1", 0, "[corvantix] PS module ps-test exited exit code: 3: eeee"},
  };
  for (const Recording& c : cases) {
    SCOPED_TRACE(c.script);
    // Without this, the line from bad-kind.ps1 would still be there for exit-with-stderr.ps1, and
    // the count of one would fail.
    lines_.clear();
    const ScanResult r = run(module(c.script, kRecordings));
    EXPECT_EQ(r.module_id, "ps-test");
    EXPECT_EQ(r.module_name, "PS test");
    EXPECT_EQ(r.items.size(), c.items);
    if (c.diagnostic_prefix.empty()) {
      EXPECT_THAT(lines_, IsEmpty());
    } else {
      ASSERT_EQ(lines_.size(), 1u);
      EXPECT_THAT(lines_[0], StartsWith(c.diagnostic_prefix));
    }
    // A script of the module folder runs where it lies and is never removed.
    EXPECT_TRUE(root_.ctx().fs->exists(winpath::join(kRecordings, c.script)));
    // Nothing may be staged for a script that was found in the module folder.
    EXPECT_THAT(temp_entries(), IsEmpty());
  }
}

TEST_F(PowerShellEngine, FailingRunReportsStandardErrorWhole) {
  const ScanResult r = run(module("flood-failing.ps1", kRecordings));
  EXPECT_THAT(r.items, IsEmpty());
  ASSERT_EQ(lines_.size(), 1u);
  // 1100 lines of 1 KiB each, none lost while standard output was drained too.
  EXPECT_EQ(lines_[0].size(),
            std::string("[corvantix] PS module ps-test exited exit code: 3: ").size() +
                1100 * 1024 - 1 + 1);
}

// The manifest has no group "Stale keys", so that text must come from the script, while the icon
// matches the manifest's icon. In the second recording the group falls back to the module's name.
TEST_F(PowerShellEngine, ItemsTakeTheModuleDefaultsWhereTheScriptGivesNone) {
  const ScanResult one = run(module("one-object.ps1", kRecordings));
  ASSERT_EQ(one.items.size(), 1u);
  EXPECT_EQ(one.items[0].path, "HKCU\\Software\\Corvantix\\Stale");
  EXPECT_EQ(one.items[0].kind, ItemKind::registry_key);
  EXPECT_EQ(one.items[0].size, 12u);
  EXPECT_EQ(one.items[0].group, "Stale keys");
  EXPECT_EQ(one.items[0].group_icon, "\U0001F9EA");
  // An empty object is expected here, which is not the same as a JSON null.
  EXPECT_EQ(meta(one), wire::Json::object());
  EXPECT_EQ(one.total_size, 12u);

  const ScanResult bom = run(module("bom-array.ps1", kRecordings));
  ASSERT_EQ(bom.items.size(), 1u);
  EXPECT_EQ(bom.items[0].group, "PS test");
  EXPECT_EQ(bom.items[0].value_name, "Mru1");
  EXPECT_EQ(bom.items[0].kind, ItemKind::registry_value);
  // 36 characters is the length of a UUID in text form: 32 hexadecimal digits and 4 hyphens.
  EXPECT_EQ(bom.items[0].id.size(), 36u);
}

TEST_F(PowerShellEngine, PassesTheActionOnlyWhenOneIsGiven) {
  const Manifest m = module("echo.ps1", kRecordings);
  const std::string script = winpath::join(kRecordings, "echo.ps1");

  const ScanResult plain = run(m);
  ASSERT_EQ(plain.items.size(), 1u);
  // The fake reports its own arguments in the item's meta. The whole array is compared, so an
  // extra, missing or reordered switch fails the test.
  EXPECT_EQ(meta(plain).at("args"),
            wire::Json::array(
                {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File", script}));
  // With no action the script must see nothing at all, not an empty string.
  EXPECT_TRUE(meta(plain).at("action").is_null());

  const ScanResult with_action = run(m, "deep-clean");
  ASSERT_EQ(with_action.items.size(), 1u);
  // PowerShell hands whatever follows the -File path to the script, so -Action has to come after
  // the script. Placed before -File, it would be read as a switch of the interpreter itself.
  EXPECT_EQ(meta(with_action).at("args"),
            wire::Json::array({"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                               "-File", script, "-Action", "deep-clean"}));
  EXPECT_EQ(meta(with_action).at("action"), "deep-clean");
}

TEST_F(PowerShellEngine, InlineScriptIsWrittenExactlyRunFromTempAndRemoved) {
  // The text mixes LF with CRLF and holds two characters outside ASCII, so a change of line
  // endings or of encoding while staging would show up in the comparison below.
  const std::string text = "#echo\n# caf\xC3\xA9 \xE2\x80\x94 kept byte for byte\r\n";
  const ScanResult r = run(module(text));
  ASSERT_EQ(r.items.size(), 1u);
  EXPECT_EQ(meta(r).at("script"), text);  // UTF-8 without a byte-order mark
  // Index 5 is the script path: four arguments from -NoProfile to Bypass come first, then -File at
  // index 4.
  const std::string ran = meta(r).at("args").at(5).get<std::string>();
  EXPECT_EQ(winpath::parent(ran), temp_);
  const std::string name = winpath::file_name(ran);
  EXPECT_THAT(name, StartsWith("corvantix-ps-ps-test-"));
  // The prefix has 21 characters, the unique part 36 and ".ps1" 4, so the name is 61 characters
  // long.
  EXPECT_EQ(name.size(), std::string("corvantix-ps-ps-test-").size() + 36 + 4);
  EXPECT_TRUE(name.ends_with(".ps1"));
  // The fake could read the script during the run, yet the folder is empty once the engine
  // returns, so the staged copy is deleted before then.
  EXPECT_THAT(temp_entries(), IsEmpty());
}

TEST_F(PowerShellEngine, ScriptNamedButMissingFromTheModuleFolderRunsAsText) {
  // No file called "#echo" lies in the recordings folder, so the engine falls back to treating the
  // value as script text. The parent folder checked below shows that it was staged.
  const ScanResult r = run(module("#echo", kRecordings));
  ASSERT_EQ(r.items.size(), 1u);
  EXPECT_EQ(meta(r).at("script"), "#echo");
  EXPECT_EQ(winpath::parent(meta(r).at("args").at(5).get<std::string>()), temp_);
}

TEST_F(PowerShellEngine, ModuleIdCannotPlaceTheTemporaryScriptElsewhere) {
  Manifest m = module("#echo");
  // The backslashes must turn into hyphens, giving ..-..-escape. The dots may stay, because
  // without separators they are just characters of one file name and cannot climb out of the
  // folder.
  m.id = "..\\..\\escape";
  const ScanResult r = run(m);
  ASSERT_EQ(r.items.size(), 1u);
  const std::string ran = meta(r).at("args").at(5).get<std::string>();
  EXPECT_EQ(winpath::parent(ran), temp_);
  EXPECT_THAT(winpath::file_name(ran), StartsWith("corvantix-ps-..-..-escape-"));
}

TEST_F(PowerShellEngine, FileItemsMustExistLieInARootAndNotBeIgnored) {
  const std::string a = file("in\\a.log");
  const std::string b = file("in\\sub\\b.log");
  const std::string docs = file("docs\\c.log");
  const std::string ignored = file("in\\ignored\\d.log");
  const std::string missing = winpath::join(work_, "in\\missing.log");
  // This path lies in the ignored folder and never exists on disk, yet it is kept in each case
  // below: the existence, root and ignore checks apply to file items, not to registry keys. It has
  // no size, so it sorts last.
  const std::string reg_in_ignored = winpath::join(work_, "in\\ignored\\key");
  // Written as IN\Ignored while the file was made under in\ignored, so the match has to ignore
  // case.
  settings::global_ignore_paths().replace(
      settings::normalize_ignore_paths({winpath::join(work_, "IN\\Ignored")}));
  // Quotes the path as a JSON string and doubles its backslashes; pasted in raw, they would be
  // read as escapes.
  auto q = [](const std::string& s) { return wire::dump(wire::Json(s)); };
  // The inline script is itself the JSON that the fake prints back as its output.
  const std::string script = "[{\"path\":" + q(a) + ",\"size\":5},\n" +       //
                             "{\"path\":" + q(b) + ",\"size\":50},\n" +       //
                             "{\"path\":" + q(docs) + ",\"size\":70},\n" +    //
                             "{\"path\":" + q(missing) + "},\n" +             //
                             "{\"path\":" + q(ignored) + ",\"size\":7},\n" +  //
                             "{\"path\":" + q(reg_in_ignored) + ",\"kind\":\"registry-key\"},\n" +
                             "{\"path\":\"HKCU\\\\X\",\"kind\":\"registry-key\",\"size\":50}]";

  struct Case {
    std::vector<std::string> roots;
    std::vector<std::string> kept;
  };
  // The sizes are docs 70, b 50, HKCU\X 50, a 5 and the last key 0. No roots means no limit, so
  // docs stays; %IN% drops docs, and %IN%\sub drops a as well. %NOPE% cannot be expanded and must
  // admit no file, rather than count as having no roots.
  const std::vector<Case> cases = {
      // Largest first; equal sizes keep the printed order.
      {{"%IN%"}, {b, "HKCU\\X", a, reg_in_ignored}},
      {{}, {docs, b, "HKCU\\X", a, reg_in_ignored}},
      {{"%IN%\\sub"}, {b, "HKCU\\X", reg_in_ignored}},
      {{"%NOPE%"}, {"HKCU\\X", reg_in_ignored}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.roots.empty() ? "no roots" : c.roots[0]);
    lines_.clear();
    Manifest m = module(script);
    for (const std::string& root : c.roots) {
      PathSpec spec;
      spec.path = root;
      m.scan.paths.push_back(spec);
    }
    const ScanResult r = run(m);
    std::vector<std::string> paths;
    std::uint64_t total = 0;
    for (const ScanItem& item : r.items) {
      paths.push_back(item.path);
      total += item.size;
    }
    EXPECT_EQ(paths, c.kept);
    // Dropped items must not count: with %IN% the total is 50 + 50 + 5 + 0 = 105, without roots it
    // is 175.
    EXPECT_EQ(r.total_size, total);
    // Just the missing file is reported; ignored files and files outside the roots go silently.
    // The line also appears for %NOPE%, so the path is resolved before the roots are considered.
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_THAT(lines_[0],
                StartsWith("[corvantix] PS module ps-test dropping path (canonicalize failed: "));
    EXPECT_TRUE(lines_[0].ends_with("): " + missing + "\n"));
  }
}

TEST_F(PowerShellEngine, NothingStartsWithoutAScriptOrAfterCancel) {
  auto launcher = std::make_unique<testing::RecordingLauncher>();
  // Ownership moves into the context on the next line, so a plain pointer is kept for reading the
  // records. It is valid while the context holds this launcher.
  const auto* recorded = launcher.get();
  root_.ctx().processes = std::move(launcher);

  EXPECT_THAT(run(module(std::nullopt)).items, IsEmpty());
  // A script made of nothing but white space counts as no script.
  EXPECT_THAT(run(module(" \n\t ")).items, IsEmpty());
  {
    // The sink is declared before the scope so that it outlives it, and the braces end the scope
    // before the checks that follow.
    CancelledSink sink;
    ScopedScanProgress scope(sink);
    EXPECT_THAT(run(module("#echo")).items, IsEmpty());
  }
  EXPECT_THAT(recorded->started(), IsEmpty());
  EXPECT_THAT(temp_entries(), IsEmpty());
  // Having no script and being cancelled are both normal outcomes, so neither may produce a
  // diagnostic.
  EXPECT_THAT(lines_, IsEmpty());
}

TEST_F(PowerShellEngine, InterpreterThatCannotStartIsReportedAndTheScriptRemoved) {
  // The path lies in the private folder and nothing creates it, so starting the process has to
  // fail whatever is installed on the machine.
  options_.locate_interpreter = [this](const platform::Context&) {
    return winpath::join(work_, "no-such-pwsh.exe");
  };
  const ScanResult r = run(module("#echo"));
  EXPECT_THAT(r.items, IsEmpty());
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_THAT(lines_[0], StartsWith("[corvantix] PS spawn failed for ps-test: "));
  // The staged script must also be removed when the interpreter never ran.
  EXPECT_THAT(temp_entries(), IsEmpty());
}

TEST_F(PowerShellEngine, UnwritableTemporaryFolderIsReported) {
  // This folder was never created. The run is expected to report that staging failed, not to
  // create the folder or go on without a script.
  root_.ctx().folders =
      std::make_unique<testing::FixedFolders>(std::map<platform::KnownFolder, std::string>{
          {platform::KnownFolder::Temp, winpath::join(work_, "no\\such\\folder")}});
  EXPECT_THAT(run(module("#echo")).items, IsEmpty());
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_THAT(lines_[0],
              StartsWith("[corvantix] PS module ps-test failed to stage inline script: "));
}

TEST_F(PowerShellEngine, ChoosesPwshFromAnAbsolutePathEntryElseWindowsPowerShell) {
  const std::string with = file("with pwsh\\pwsh.exe");
  const std::string quoted = file("semi;colon\\pwsh.exe");
  const std::string without = winpath::join(work_, "without");
  EXPECT_TRUE(root_.ctx().fs->create_directories(without));
  // The fallback is asked of the same launcher that the chooser is given, so the expected path
  // holds wherever the system folder lies.
  const std::string windows =
      root_.ctx().processes->system_program("WindowsPowerShell\\v1.0\\powershell.exe");

  struct Case {
    std::optional<std::string> path;
    std::string program;
  };
  // An entry without pwsh.exe is passed over and the search goes on to the next. Quotes keep the
  // semicolon in "semi;colon" from splitting the entry, and the first match wins. Empty and
  // relative entries such as pwsh-folder are skipped.
  const std::vector<Case> cases = {
      {std::nullopt, windows},
      {"", windows},
      {without, windows},
      {without + ";" + winpath::parent(with), with},
      {"\"" + winpath::parent(quoted) + "\";" + winpath::parent(with), quoted},
      {";pwsh-folder;" + winpath::parent(with), with},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.value_or("<unset>"));
    EXPECT_EQ(choose_module_powershell(root_.ctx(), c.path), c.program);
  }
}

TEST(PowerShellPathEntries, KeepsOnlyAbsoluteEntriesWithQuotesRemoved) {
  EXPECT_THAT(absolute_path_entries("bin;;\"C:\\a;b\";C:\\z\\;\\\\srv\\share;C:rel;\\rooted;.;"),
              ElementsAre("C:\\a;b", "C:\\z\\", "\\\\srv\\share"));
  EXPECT_THAT(absolute_path_entries(""), IsEmpty());
}

TEST(PowerShellExitStatus, DecimalOrHexadecimalWhenTheTopBitIsSet) {
  EXPECT_EQ(exit_status_text(0), "exit code: 0");
  EXPECT_EQ(exit_status_text(1), "exit code: 1");
  EXPECT_EQ(exit_status_text(2147483647), "exit code: 2147483647");
  // As an int this status is negative, so a decimal form would read -1073741819. 2147483647 above
  // is the largest value with the top bit clear and stays decimal.
  EXPECT_EQ(exit_status_text(static_cast<int>(0xC0000005u)), "exit code: 0xc0000005");
  EXPECT_EQ(exit_status_text(-1), "exit code: 0xffffffff");
}

// The items count is compared when ok is true; for a refused output it has no meaning.
struct OutputCase {
  std::string name;
  std::string out;
  bool ok;
  std::size_t items;
};

TEST(PowerShellScriptOutput, AcceptsTheFormatAndRefusesEveryBreachWhole) {
  // 18446744073709551615 is the largest 64-bit unsigned value, and one more is refused. A list
  // that begins with a string is a single item given by position, while a list of lists holds one
  // item each. Null is accepted for kind, group and meta but not for path or size. "Path" is an
  // unknown key, not a repeat of "path". Output that is not UTF-8 gives no items and no error.
  const std::vector<OutputCase> cases = {
      {"blank", " \r\n\t", true, 0},
      {"only a byte-order mark", "\xEF\xBB\xBF", true, 0},
      {"not UTF-8", "[{\"path\":\"\xFF\"}]", true, 0},
      {"mark then array", "\xEF\xBB\xBF [{\"path\":\"a\"}] \n", true, 1},
      {"one object", "{\"path\":\"a\"}", true, 1},
      {"largest size", "{\"path\":\"a\",\"size\":18446744073709551615}", true, 1},
      {"values in order", "[\"a\", 5, null, \"2024-03-05T07:08:09Z\"]", true, 1},
      {"arrays of values", "[[\"a\"],[\"b\",1]]", true, 2},
      {"null defaults", "{\"path\":\"a\",\"kind\":null,\"group\":null,\"meta\":null}", true, 1},
      {"unknown keys", "{\"path\":\"a\",\"Path\":1,\"extra\":[]}", true, 1},
      {"size too large", "{\"path\":\"a\",\"size\":18446744073709551616}", false, 0},
      {"fractional size", "{\"path\":\"a\",\"size\":1.5}", false, 0},
      {"size with exponent", "{\"path\":\"a\",\"size\":1e3}", false, 0},
      {"negative size", "{\"path\":\"a\",\"size\":-1}", false, 0},
      {"null size", "{\"path\":\"a\",\"size\":null}", false, 0},
      {"null path", "{\"path\":null}", false, 0},
      {"no path", "{\"size\":1}", false, 0},
      {"repeated key", "{\"path\":\"a\",\"path\":\"b\"}", false, 0},
      {"repeated unknown key", "{\"path\":\"a\",\"x\":1,\"x\":1}", false, 0},
      {"kind in capitals", "{\"path\":\"a\",\"kind\":\"FILE\"}", false, 0},
      {"date without offset", "{\"path\":\"a\",\"lastModified\":\"2024-03-05T07:08:09\"}", false,
       0},
      {"date alone", "{\"path\":\"a\",\"lastAccessed\":\"2024-03-05\"}", false, 0},
      {"text after the value", "[{\"path\":\"a\"}] []", false, 0},
      {"one bad item of two", "[{\"path\":\"a\"},{\"path\":5}]", false, 0},
      {"too many values", "[\"a\",0,null,null,null,null,null,null,null,null]", false, 0},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = parse_script_output(c.out);
    // The error text is read just when parsing failed, since a successful result has none.
    ASSERT_EQ(parsed.ok(), c.ok) << (parsed ? "" : parsed.error());
    if (c.ok) {
      EXPECT_EQ(parsed->size(), c.items);
    }
  }
}

TEST(PowerShellScriptOutput, ReadsDatesInEveryAcceptedSpellingAsUtc) {
  // An argument of 0 stands for 2024-03-05T07:08:09 UTC, and the argument adds nanoseconds to it.
  // The cast gives the value the precision of the parsed times so that the two can be compared
  // exactly.
  const auto at = [](long long nanos) {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(testing::sample_instant(nanos));
  };
  // Offsets are taken off to reach UTC: 08:38:09 at +01:30 is 07:08:09, and 02:08:09 at -05:00 is
  // 07:08:09 as well. The fraction .5 becomes 500,000,000 nanoseconds.
  const std::vector<std::pair<std::string, wire::TimePoint>> cases = {
      {"2024-03-05T07:08:09Z", at(0)},      {"2024-03-05 07:08:09.5Z", at(500'000'000)},
      {"2024-03-05T08:38:09+01:30", at(0)}, {"2024-03-05T02:08:09.000000001-05:00", at(1)},
      {"2024-03-05T07:08:09 UTC", at(0)},   {"2024-03-05T07:08:09utc  ", at(0)},
  };
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    auto parsed = parse_script_output("{\"path\":\"a\",\"lastModified\":\"" + text +
                                      "\",\"lastAccessed\":\"" + text + "\"}");
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ((*parsed)[0].last_modified, want);
    EXPECT_EQ((*parsed)[0].last_accessed, want);
  }
  // One zone mark is allowed, and after it nothing but spaces.
  EXPECT_FALSE(
      parse_script_output("{\"path\":\"a\",\"lastModified\":\"2024-03-05T07:08:09Z UTC\"}"));
  EXPECT_FALSE(parse_script_output("{\"path\":\"a\",\"lastModified\":\"2024-03-05T07:08:09Z x\"}"));
}

TEST(PowerShellScriptOutput, CarriesEveryMemberOfAnItem) {
  // The path passes through two layers of escaping: the four backslashes here are two in the JSON
  // and one in the parsed path.
  auto parsed = parse_script_output(
      "{\"path\":\"HKLM\\\\K\",\"size\":3,\"group\":\"G\",\"groupIcon\":\"I\","
      "\"kind\":\"firewall-rule\",\"valueName\":\"V\",\"meta\":{\"rule\":[1,2]}}");
  ASSERT_TRUE(parsed) << parsed.error();
  const RawItem& item = (*parsed)[0];
  EXPECT_EQ(item.path, "HKLM\\K");
  EXPECT_EQ(item.size, 3u);
  EXPECT_EQ(item.group, "G");
  EXPECT_EQ(item.group_icon, "I");
  EXPECT_EQ(item.kind, ItemKind::firewall_rule);
  EXPECT_EQ(item.value_name, "V");
  // This must stop the test before the next line dereferences an absent meta.
  ASSERT_TRUE(item.meta);
  EXPECT_EQ(item.meta->get(), wire::Json::parse("{\"rule\":[1,2]}"));
}

}  // namespace
}  // namespace corvantix
