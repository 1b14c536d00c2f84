// The nine built-in module scripts as a fresh data folder receives them: each lies where
// its manifest says, and each keeps to the form that lets Windows PowerShell 5.1 and
// PowerShell 7 read it and the engine read what it prints. Nothing here can run
// PowerShell, so the scripts are checked as text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "core/winpath.h"
#include "modules/catalogue_fixture.h"
#include "modules/embedded_modules.h"
#include "modules/module_folders.h"
#include "modules/module_loader.h"

namespace corvantix {
namespace {

using ::testing::IsEmpty;
using ::testing::Not;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

const std::set<std::string> kScriptIds = {
    "bluetooth-cleanup", "browser-cleanup",   "cloud-sync-conflicts",
    "firewall-cleanup",  "folder-view-cache", "game-caches",
    "privacy-traces",    "registry-cleanup",  "update-cache"};

// Removes one mark at most. Input shorter than the mark is fine, since substr clamps its length.
// The result still points into the caller's bytes.
std::string_view without_bom(std::string_view bytes) {
  if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
  return bytes;
}

std::vector<std::string> lines_of(std::string_view bytes) {
  std::vector<std::string> lines = split_collect(without_bom(bytes), '\n');
  // The final newline leaves an empty piece after it, which is not a line: "a\nb\n" gives "a" and
  // "b". Only one such piece goes, so blank lines before it stay.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Trimmed lines that hold code: not blank, not a whole-line comment.
std::vector<std::string> code_lines(std::string_view bytes) {
  std::vector<std::string> out;
  for (const std::string& line : lines_of(bytes)) {
    const std::string_view code = trim_ascii(line);
    // The "#requires" line starts with '#' too and so is not counted as code. A comment after a
    // statement on the same line stays part of that line.
    if (!code.empty() && code.front() != '#') out.emplace_back(code);
  }
  return out;
}

// PowerShell ignores case in its keywords and names, so the patterns do as well. They match
// anywhere in the line unless they carry their own anchors.
bool has(const std::string& line, const char* pattern) {
  return std::regex_search(line, std::regex(pattern, std::regex::icase));
}

// --- The checks. Each returns what is wrong, so a failure says why. -----------------------

// Windows PowerShell 5.1 reads a script without a byte-order mark in the ANSI code page,
// so such a script must be plain ASCII to mean the same everywhere.
std::vector<std::string> encoding_problems(std::string_view bytes, bool with_bom) {
  std::vector<std::string> out;
  const bool starts_with_bom = bytes.substr(0, kBom.size()) == kBom;
  // Wrong either way: a mark that is missing and a mark that was not expected are both reported.
  if (starts_with_bom != with_bom) {
    out.push_back(with_bom ? "no byte-order mark" : "an unexpected byte-order mark");
  }
  if (!is_valid_utf8(bytes)) out.push_back("not UTF-8");
  if (bytes.find('\r') != std::string_view::npos) out.push_back("CR line ends");
  if (bytes.empty() || bytes.back() != '\n') out.push_back("no final newline");
  if (!starts_with_bom) {
    for (const char c : bytes) {
      // char may be signed, and then bytes from 0x80 up would be negative and never exceed 0x7F;
      // the cast makes the comparison work on every platform.
      if (static_cast<unsigned char>(c) > 0x7F) {
        out.push_back("non-ASCII text without a byte-order mark");
        break;
      }
    }
  }
  return out;
}

std::vector<std::string> header_problems(std::string_view bytes, const std::string& module_name) {
  std::vector<std::string> out;
  const std::vector<std::string> lines = lines_of(bytes);
  // lines_of has already removed a byte-order mark, so the first line compares equal with or
  // without one.
  if (lines.empty() || lines[0] != "#requires -Version 5.1") out.push_back("no #requires line");
  if (lines.size() < 2 || lines[1] != "# Corvantix - " + module_name + " scan") {
    out.push_back("no line naming the product and the module");
  }
  // The settings come before anything that could read a folder or print: they and the
  // encoding they share are the first four statements.
  constexpr std::size_t kOpening = 4;
  const std::vector<std::string> code = code_lines(bytes);
  const std::vector<std::string> settings = {
      R"(^\$ErrorActionPreference\s*=\s*'SilentlyContinue'$)",
      R"(^\[Console\]::OutputEncoding\s*=)", R"(^\$OutputEncoding\s*=)"};
  for (const std::string& setting : settings) {
    bool found = false;
    // Only the first four code lines are searched, or fewer if the script is shorter. The order of
    // the settings within those four is left open.
    for (std::size_t i = 0; i < code.size() && i < kOpening; ++i) {
      found = found || has(code[i], setting.c_str());
    }
    if (!found) out.push_back("does not begin by setting " + setting);
  }
  return out;
}

// Every action scans the same way: the script declares no parameters and reads neither
// the action argument nor the action-id variable.
std::vector<std::string> parameter_problems(std::string_view bytes) {
  std::vector<std::string> out;
  for (const std::string& line : code_lines(bytes)) {
    if (has(line, R"(\bparam\s*\()")) out.push_back("declares parameters: " + line);
    if (has(line, R"(\$args\b)")) out.push_back("reads its arguments: " + line);
    // `$PSBoundParameters` is included because it would give the script its arguments even without
    // a look at `$args`.
    if (has(line, R"(CORVANTIX_ACTION_ID|\$PSBoundParameters)")) {
      out.push_back("reads the action: " + line);
    }
  }
  return out;
}

// Standard output carries one JSON value and nothing else, so the only printing is the
// last line; "[]" stands for no items, and one item is still an array.
std::vector<std::string> output_problems(std::string_view bytes) {
  std::vector<std::string> out;
  const std::vector<std::string> code = code_lines(bytes);
  // Besides the cmdlets this matches [Console]::Write, [Console]::Out.Write and
  // [Console]::Error.Write with whatever follows, so the closing WriteLine counts as one hit
  // itself.
  const char* printing =
      R"(\b(write-host|write-output|write-information|write-warning|write-error|write-verbose|)"
      R"(write-debug|write-progress|out-host|out-default|out-string|echo)\b|\[console\]::((out|error)\.)?write)";
  std::size_t prints = 0;
  for (const std::string& line : code) {
    if (has(line, printing)) ++prints;
  }
  // Exactly one printing line is allowed, and the next check demands that the last statement is
  // the output. Together they leave no room for any other print.
  if (prints != 1) out.push_back("prints in " + std::to_string(prints) + " places");
  if (code.empty() || code.back() != "[Console]::Out.WriteLine($json)") {
    out.push_back("the last statement is not the one output");
  }
  bool empty_form = false;
  bool array_form = false;
  for (const std::string& line : code) {
    empty_form = empty_form || line == "$json = '[]'";
    // All three parts must stand on one line. -InputObject matters because piping would unroll the
    // array, and a single item would then be written as a bare object. The \b after 6 keeps
    // "-Depth 60" from passing.
    array_form = array_form ||
                 (has(line, R"(^\$json = ConvertTo-Json -InputObject \$items\.ToArray\(\) )") &&
                  has(line, R"(\s-Depth 6\b)") && has(line, R"(\s-Compress\b)"));
  }
  if (!empty_form) out.push_back("no \"[]\" for an empty result");
  if (!array_form) out.push_back("no compact array of depth 6");
  return out;
}

// The scripts run for whoever starts the program: paths come from the environment.
std::vector<std::string> user_path_problems(std::string_view bytes) {
  std::vector<std::string> out;
  // Three forms are caught: a drive with a users folder, a users or home folder anywhere in a
  // path, and "appdata" followed by a slash. The last also hits "$env:APPDATA\x", so a script has
  // to join such paths in another way.
  const char* user_specific =
      R"([a-z]:[\\/]+(users|documents and settings)\b|[\\/](users|home)[\\/]|appdata[\\/])";
  for (const std::string& line : code_lines(bytes)) {
    if (has(line, user_specific)) out.push_back("user-specific path: " + line);
  }
  return out;
}

// The item kinds the script writes; one outside the engine's five spoils a whole run.
std::set<std::string> written_kinds(std::string_view bytes) {
  std::set<std::string> kinds;
  // Only a literal in single quotes is seen. A kind held in a variable or written in double quotes
  // does not appear in the set.
  const std::regex kind(R"(\bkind\s*=\s*'([^']*)')");
  for (const std::string& line : code_lines(bytes)) {
    // Walks through each match, as one line can hold several items.
    for (std::sregex_iterator it(line.begin(), line.end(), kind), end; it != end; ++it) {
      kinds.insert((*it)[1].str());
    }
  }
  return kinds;
}

// --- The extracted tree -------------------------------------------------------------------

std::set<std::string> folders_with_script(const platform::Context& ctx, const std::string& dir) {
  std::set<std::string> out;
  auto entries = ctx.fs->list_dir(dir);
  // A folder that cannot be listed gives an empty set, which then fails the comparison with the
  // nine ids.
  if (!entries) return out;
  for (const auto& e : *entries) {
    if (e.info.is_dir && ctx.fs->exists(winpath::join_all(dir, e.name, "scan.ps1"))) {
      out.insert(e.name);
    }
  }
  return out;
}

TEST(BuiltinScripts, ExtractionGivesExactlyTheScriptModulesTheScriptTheirManifestNames) {
  testing::CatalogueFixture f;
  const std::string dir = builtin_modules_dir(f.ctx(), f.host());
  ASSERT_EQ(dir, f.extracted_dir());
  EXPECT_EQ(folders_with_script(f.ctx(), dir), kScriptIds);

  // The engine joins `script` to the module's folder; that must be the extracted file,
  // byte for byte what the executable carries.
  std::set<std::string> found;
  for (const Manifest& m : load_all_modules(f.ctx(), f.host())) {
    if (m.engine != EngineKind::powershell) continue;
    SCOPED_TRACE(m.id);
    // Both optionals are dereferenced below, so a script module without a script name or folder
    // must stop the test here.
    ASSERT_TRUE(m.script && m.module_dir);
    auto bytes = f.ctx().fs->read_file(winpath::join(*m.module_dir, *m.script));
    ASSERT_TRUE(bytes.ok());
    for (const EmbeddedEntry& e : embedded_module_tree()) {
      if (e.path == m.id + "/" + *m.script) {
        EXPECT_EQ(*bytes, e.bytes);
        // Recorded only when an embedded entry matches the manifest's path. The final comparison
        // thus catches a module that was not loaded as well as one whose script is not carried
        // under that name.
        found.insert(m.id);
      }
    }
  }
  EXPECT_EQ(found, kScriptIds);
}

// --- Each script --------------------------------------------------------------------------

struct ScriptCase {
  std::string id;
  // Whether the script must start with a byte-order mark; of the nine, only "bluetooth-cleanup"
  // goes without and so has to be pure ASCII.
  bool with_bom;
  std::set<std::string> kinds;
};

// GoogleTest finds this by the argument's type and shows the id for a failed case rather than the
// raw bytes of the struct.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.id; }

class BuiltinScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(BuiltinScript, KeepsTheSharedForm) {
  const ScriptCase& c = GetParam();
  testing::CatalogueFixture f;
  const std::string dir = builtin_modules_dir(f.ctx(), f.host());
  std::string name;
  for (const Manifest& m : load_modules_from_dir(f.ctx(), f.host(), dir, true)) {
    if (m.id == c.id) name = m.name;
  }
  // The name stays empty if the module did not load, and the header check needs it for the
  // script's second line.
  ASSERT_FALSE(name.empty());
  auto bytes = f.ctx().fs->read_file(winpath::join_all(dir, c.id, "scan.ps1"));
  ASSERT_TRUE(bytes.ok());

  EXPECT_THAT(encoding_problems(*bytes, c.with_bom), IsEmpty());
  EXPECT_THAT(header_problems(*bytes, name), IsEmpty());
  EXPECT_THAT(parameter_problems(*bytes), IsEmpty());
  EXPECT_THAT(output_problems(*bytes), IsEmpty());
  EXPECT_THAT(user_path_problems(*bytes), IsEmpty());
  // Equality, not inclusion: a script that starts to write a further kind needs its case below
  // changed too.
  EXPECT_EQ(written_kinds(*bytes), c.kinds);
}

const std::set<std::string> kFile = {"file"};

INSTANTIATE_TEST_SUITE_P(
    Nine, BuiltinScript,
    ::testing::Values(ScriptCase{"bluetooth-cleanup", false, {"pnp-device"}},
                      ScriptCase{"browser-cleanup", true, kFile},
                      ScriptCase{"cloud-sync-conflicts", true, kFile},
                      ScriptCase{"firewall-cleanup", true, {"firewall-rule"}},
                      ScriptCase{"folder-view-cache", true, {"registry-key"}},
                      ScriptCase{"game-caches", true, kFile},
                      ScriptCase{"privacy-traces", true, {"file", "registry-key"}},
                      ScriptCase{"registry-cleanup", true, {"registry-key", "registry-value"}},
                      ScriptCase{"update-cache", true, kFile}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) {
      // GoogleTest takes only letters, digits and underscores in these names, so "browser-cleanup"
      // becomes "browser_cleanup".
      std::string name = info.param.id;
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      return name;
    });

// --- The checks catch what would break a run ------------------------------------------------

constexpr std::string_view kGoodTail =
    "if ($items.Count -eq 0) {\n"
    "    $json = '[]'\n"
    "} else {\n"
    "    $json = ConvertTo-Json -InputObject $items.ToArray() -Depth 6 -Compress\n"
    "}\n"
    "[Console]::Out.WriteLine($json)\n";

struct BadScript {
  const char* what;
  std::string body;  // placed before the output lines
  std::string tail;
  // A plain function pointer, so only checks that take the bytes alone fit here. The encoding and
  // header checks need a second argument and have their own tests below.
  std::vector<std::string> (*check)(std::string_view);
};

void PrintTo(const BadScript& c, std::ostream* os) { *os << c.what; }

class ScriptCheck : public ::testing::TestWithParam<BadScript> {};

TEST_P(ScriptCheck, FindsTheFault) {
  const BadScript& c = GetParam();
  const std::string good = "$items = @()\n" + std::string(kGoodTail);
  // The unharmed script must pass first; otherwise the failure expected next could come from the
  // base text and not from the planted fault.
  EXPECT_THAT(c.check(good), IsEmpty());
  // For "a progress line" the extra Write-Host makes two printing lines instead of one; for
  // "output before the end" the added statement means the output is no longer last.
  EXPECT_THAT(c.check("$items = @()\n" + c.body + c.tail), Not(IsEmpty())) << c.what;
}

// An owning string is needed because a string_view cannot be joined to a literal with +.
const std::string kTail(kGoodTail);

INSTANTIATE_TEST_SUITE_P(
    Faults, ScriptCheck,
    ::testing::Values(
        BadScript{"a parameter block", "param([string]$Action)\n", kTail, parameter_problems},
        BadScript{"a function with a parameter block", "function F { PARAM ($x) }\n", kTail,
                  parameter_problems},
        BadScript{"the action variable", "$a = $env:CORVANTIX_ACTION_ID\n", kTail,
                  parameter_problems},
        BadScript{"a progress line", "Write-Host 'scanning'\n", kTail, output_problems},
        BadScript{"a second output", "[Console]::Out.WriteLine('x')\n", kTail, output_problems},
        BadScript{"output before the end", "", kTail + "$done = $true\n", output_problems},
        BadScript{"no empty form", "",
                  "$json = ConvertTo-Json -InputObject $items.ToArray() -Depth 6 -Compress\n"
                  "[Console]::Out.WriteLine($json)\n",
                  output_problems},
        BadScript{"a pretty printed array", "",
                  "$json = '[]'\n$json = ConvertTo-Json -InputObject $items.ToArray() -Depth 6\n"
                  "[Console]::Out.WriteLine($json)\n",
                  output_problems},
        BadScript{"a profile path", "$p = 'C:\\Users\\alice\\Downloads'\n", kTail,
                  user_path_problems},
        BadScript{"a roaming folder spelled out", "$p = $env:USERPROFILE + '\\AppData\\Roaming'\n",
                  kTail, user_path_problems}),
    [](const ::testing::TestParamInfo<BadScript>& info) {
      std::string name = info.param.what;
      for (char& ch : name) {
        // isalnum is undefined for negative values other than EOF, hence the cast. "a progress
        // line" becomes "a_progress_line", and two descriptions must not end up as the same name.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

struct EncodingCase {
  std::string bytes;
  bool with_bom;
  bool fine;
};

class ScriptEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(ScriptEncoding, IsJudgedByTheMarkAndTheLineEnds) {
  const EncodingCase& c = GetParam();
  EXPECT_EQ(encoding_problems(c.bytes, c.with_bom).empty(), c.fine) << c.bytes;
}

// The first two cases are fine: a mark with non-ASCII text, and plain ASCII without a mark. The
// others each fail for one reason: non-ASCII without a mark, a missing mark, a CR, no final
// newline, and a lead byte 0xC3 with no continuation byte. A hex escape runs on over hex digits,
// so a letter from a to f right after one would be swallowed.
INSTANTIATE_TEST_SUITE_P(Marks, ScriptEncoding,
                         ::testing::Values(EncodingCase{"\xEF\xBB\xBF$i = '\xF0\x9F\x94\xA5'\n",
                                                        true, true},
                                           EncodingCase{"$i = 'x'\n", false, true},
                                           EncodingCase{"$i = '\xF0\x9F\x94\xA5'\n", false, false},
                                           EncodingCase{"$i = 'x'\n", true, false},
                                           EncodingCase{"\xEF\xBB\xBF$i = 'x'\r\n", true, false},
                                           EncodingCase{"\xEF\xBB\xBF$i = 'x'", true, false},
                                           EncodingCase{"\xEF\xBB\xBF$i = '\xC3'\n", true, false}));

TEST(ScriptChecks, HeaderNamesTheModule) {
  // The comment lines and the blank one do not count as code, which leaves exactly four
  // statements: the three settings and the `$utf8` object they share. One more statement ahead of
  // them would push the last setting out of reach.
  const std::string head =
      "#requires -Version 5.1\n# Corvantix - Folder View Cache scan\n\n"
      "$ErrorActionPreference = 'SilentlyContinue'\n$utf8 = New-Object System.Text.UTF8Encoding "
      "$false\n[Console]::OutputEncoding = $utf8\n$OutputEncoding = $utf8\n";
  EXPECT_THAT(header_problems(head, "Folder View Cache"), IsEmpty());
  EXPECT_THAT(header_problems(head, "Firewall Cleanup"), Not(IsEmpty()));
  EXPECT_THAT(header_problems("#requires -Version 7.0\n# Corvantix - Folder View Cache scan\n",
                              "Folder View Cache"),
              Not(IsEmpty()));
  // Settings that come only after the scan has started are too late.
  EXPECT_THAT(header_problems("#requires -Version 5.1\n# Corvantix - Folder View Cache scan\n"
                              "$a = Get-ChildItem C:\\\n$b = 1\n$c = 2\n$d = 3\n" +
                                  head.substr(head.find("$Error")),
                              "Folder View Cache"),
              Not(IsEmpty()));
}

TEST(ScriptChecks, KindsAreReadFromEveryItem) {
  // The commented-out kind is skipped, and the second item shows that `kind` need not come first
  // in the line. The function reports names as written and does not judge them.
  EXPECT_EQ(written_kinds("$a = @{ kind = 'file' }\n# kind = 'ignored'\n"
                          "$b = [ordered]@{ path = 'x'; kind = 'registry_key' }\n"),
            (std::set<std::string>{"file", "registry_key"}));
}

}  // namespace
}  // namespace corvantix
