// What winget's, scoop's and npm's outputs about outdated packages turn into. The
// fixtures are written in each tool's own shape (tests/fixtures/packages).
#include "packages/package_tables.h"

#include <gtest/gtest.h>

#include "support/test_paths.h"

namespace corvantix::packages {
namespace {

using testing::read_fixture;

// Joins all seven fields into one line, so an expected row reads like a table and a failed
// comparison shows the whole package. An absent catalogue prints as "(null)", which keeps it apart
// from an empty one.
std::string describe(const UpgradablePackage& p) {
  return p.name + " | " + p.id + " | " + p.current_version + " | " + p.available_version + " | " +
         p.source + " | " + p.catalog_source.value_or("(null)") + " | " + p.bump_kind;
}

// Keeps the order of the packages, so the comparisons below check the order as well.
std::vector<std::string> described(const std::vector<UpgradablePackage>& packages) {
  std::vector<std::string> out;
  for (const UpgradablePackage& p : packages) out.push_back(describe(p));
  return out;
}

TEST(WingetTable, ReadsTheFirstTableAfterTheSpinnerAndStopsAtItsBlankLine) {
  const std::string output = read_fixture("packages/winget-upgrade.txt");
  // An empty text would parse to an empty list, so an unreadable fixture is reported here rather
  // than as six absent rows.
  ASSERT_FALSE(output.empty());
  // Skipped: the row shorter than the Available column, the row without an id, the
  // summary line; the table after the blank line is not read (no Discord).
  EXPECT_EQ(described(parse_winget_upgrades(output)),
            (std::vector<std::string>{
                "Microsoft Edge | Microsoft.Edge | 120.0.2210.91 | 120.0.2210.121 | winget | "
                "winget | patch",
                "\u015Ctudio \u0126elper \u00DCn\u00EFcode | Studio.Helper | 1.2.3 | 2.0.0 | "
                "winget | winget | major",
                "\u5FAE\u4FE1 | Tencent.WeChat | 3.9.7 | 3.9.8.15 | winget | winget | patch",
                "Git | Git.Git | 2.42.0 | 2.43.0 | winget | winget | minor",
                "Unknown Version App | Unknown.App | Unknown | 4.1 | winget | msstore | other",
                "No Source | No.Source | 1.0 | 1.0.1 | winget | (null) | patch",
            }));
}

// Without a Source column there is nothing to bound the available version on the right, so
// "20.10.0 beta" is kept with its space. The catalogue is then null, and a version with such a
// suffix gives the bump "other".
TEST(WingetTable, FourColumnsTakeTheAvailableVersionToTheEndOfTheLine) {
  const std::string output = read_fixture("packages/winget-upgrade-four-columns.txt");
  // Makes sure the fixture still begins with the mark; without it the test would no longer show
  // that a mark before "Name" does not hide the header.
  ASSERT_TRUE(output.starts_with("\xEF\xBB\xBF"));  // a byte-order mark before the header
  EXPECT_EQ(described(parse_winget_upgrades(output)),
            (std::vector<std::string>{
                "Node.js | OpenJS.NodeJS | 20.9.0 | 20.10.0 beta | winget | (null) | other"}));
}

// Columns are taken by position once the header is split, and a split needs more than one space.
// Here "22.01 23.01" therefore lands in the current version and "winget" in the available one.
TEST(WingetTable, TwoTitlesJoinedByOneSpaceAreOneColumn) {
  // Name, Id, "Version Available", Source: four columns, so the available version is
  // what stands under Source.
  EXPECT_EQ(
      described(parse_winget_upgrades(read_fixture("packages/winget-upgrade-joined-titles.txt"))),
      (std::vector<std::string>{
          "7-Zip | 7zip.7zip | 22.01 23.01 | winget | winget | (null) | other"}));
}

// Each text lacks one thing the parser needs: a header line, the Available title, Name in first
// place, at least four columns, or rows after the dash line. All of them give an empty list, since
// this parser has no error result.
TEST(WingetTable, GivesNothingWithoutAUsableHeader) {
  struct Case {
    const char* label;
    std::string output;
  } cases[] = {
      {"no header", "No installed package found matching input criteria.\r\n"},
      {"header without Available", "Name   Id   Version   Source\n----\nA   B   1   winget\n"},
      {"name not first", "Id   Name   Version   Available\n----\nA   B   1   2\n"},
      {"three columns", "Name  Id  Version Available\n-----\nA     B   1 2\n"},
      {"rows before the separator only",
       "Name   Id   Version   Available\nA      B    1         2\n"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_TRUE(parse_winget_upgrades(c.output).empty());
  }
}

TEST(WingetTable, SkipsRowsBeginningWithASpaceAndSummaryLinesInTheNameColumn) {
  // A name column of 70 places puts Id at column 70, Version at 80 and Available at 90. The first
  // summary line runs past column 90, so being too short for the table cannot be the reason it is
  // skipped.
  const std::string name_column(70, ' ');
  const std::string output =
      "Name" + name_column.substr(4) + "Id        Version   Available\n" + std::string(100, '-') +
      "\n" + " Lead" + name_column.substr(5) + "X.Y       1.0       2.0\n" + "Kept" +
      name_column.substr(4) + "K.K       1.0       2.0\n" +
      "3 package(s) have version numbers that cannot be determined. Use --include-unknown to see "
      "all results.\n"
      "12 Upgrades Available, and this line is long enough to reach past the Available col\n"
      "2 packages have pins that prevent upgrade. Use the 'winget pin' command to view and edit "
      "pins.\n";
  // "Lead" has an id and both versions in the right places, so its leading space alone keeps it
  // out.
  EXPECT_EQ(described(parse_winget_upgrades(output)),
            (std::vector<std::string>{"Kept | K.K | 1.0 | 2.0 | winget | (null) | major"}));
}

TEST(ColumnText, CutsByCodePointsAndClipsToTheLine) {
  EXPECT_EQ(column_text("\u00E9t\u00E9  x", 0, 3), "\u00E9t\u00E9");
  EXPECT_EQ(column_text("\u00E9t\u00E9  x", 5), "x");
  EXPECT_EQ(column_text("abc", 2, 99), "c");
  EXPECT_EQ(column_text("abc", 9), "");
  EXPECT_EQ(column_text("abc", 2, 1), "");
  EXPECT_EQ(column_text("a\u3000b\u3000", 1), "b");  // Unicode white space trimmed
}

// Scoop's table differs from winget's in two ways seen here: a blank line does not end it, and the
// catalogue is always "scoop". The suffix in 2.43.0.windows.1 makes the bump "other", although the
// numbers before it differ in the second part.
TEST(ScoopTable, ReadsColumnsAtTheDashRunsAndSkipsRowsWithoutALatestVersion) {
  Result<std::vector<UpgradablePackage>> packages =
      parse_scoop_status(read_fixture("packages/scoop-status.txt"));
  ASSERT_TRUE(packages) << packages.error();
  // The blank line inside does not end the table; nodejs has no latest version.
  EXPECT_EQ(described(*packages),
            (std::vector<std::string>{
                "7zip | 7zip | 22.01 | 23.01 | scoop | scoop | major",
                "git | git | 2.42.0.windows.2 | 2.43.0.windows.1 | scoop | scoop | other",
            }));
}

// A scoop that is not installed must be a failure, while a scoop with nothing to report is a
// success with an empty list.
TEST(ScoopTable, FailsWhenScoopIsNotThereAndIsEmptyWithoutASeparator) {
  const std::string missing =
      "scoop : The term 'scoop' is not recognized as the name of a cmdlet, function, script "
      "file, or operable program.\r\n"
      "    + FullyQualifiedErrorId : CommandNotFoundException\r\n";
  EXPECT_FALSE(parse_scoop_status(missing));
  // This text has no "is not recognized" sentence, so the failure must be noticed from the error
  // identifiers too.
  EXPECT_FALSE(
      parse_scoop_status("+ CategoryInfo : ObjectNotFound: (scoop:String) [], "
                         "CommandNotFoundException"));

  // Two dash runs are not enough for a table, so the git row under them is not read as a package
  // without a latest version.
  struct Case {
    const char* label;
    const char* output;
  } empty[] = {
      {"blank", " \r\n\r\n"},
      {"up to date", "Scoop is up to date.\r\nEverything is ok!\r\n"},
      {"two dash runs only", "Name Version\r\n---- -------\r\ngit  1.0\r\n"},
  };
  for (const Case& c : empty) {
    SCOPED_TRACE(c.label);
    Result<std::vector<UpgradablePackage>> packages = parse_scoop_status(c.output);
    // The check is fatal because the result is dereferenced on the next line.
    ASSERT_TRUE(packages);
    EXPECT_TRUE(packages->empty());
  }
}

// npm has no separate id, so the package's name fills both fields; source and catalogue are both
// "npm".
TEST(NpmOutdated, ListsTheRecordedGlobalPackagesInNameOrder) {
  // Recorded from "npm outdated -g --json --long" with two old packages installed in a
  // throw-away prefix.
  Result<std::vector<UpgradablePackage>> packages =
      parse_npm_outdated(read_fixture("packages/npm-outdated-global.json"));
  ASSERT_TRUE(packages) << packages.error();
  EXPECT_EQ(described(*packages), (std::vector<std::string>{
                                      "is-number | is-number | 6.0.0 | 7.0.0 | npm | npm | major",
                                      "left-pad | left-pad | 1.2.0 | 1.3.0 | npm | npm | minor",
                                  }));
}

// One object holds all the cases, so a bad member must not spoil the ones around it. In byte order
// "Z" (0x5A) comes before "a" (0x61). An empty current version still lists the package, with the
// bump "other". For "eps" the later entry wins, which turns the bump from minor into major.
TEST(NpmOutdated, ReadsMembersLeniently) {
  const std::string output = R"({
    "zod": {"current": "3.0.0", "latest": "3.0.0"},
    "Zeta": {"wanted": "2.0.0", "latest": "2.0.0"},
    "alpha": {"current": 1, "latest": "1.0.0"},
    "beta": {"current": "1.0.0", "latest": ""},
    "gamma": {"current": "1.0.0"},
    "delta": "not an object",
    "eps": {"current": "1.0.0", "latest": "1.1.0"},
    "eps": {"current": "1.0.0", "latest": "2.0.0"}
  })";
  Result<std::vector<UpgradablePackage>> packages = parse_npm_outdated(output);
  ASSERT_TRUE(packages) << packages.error();
  // Byte order puts "Zeta" first; a missing or non-text current is empty; equal
  // versions, an empty or missing latest and a non-object are left out; a repeated name
  // keeps its later entry.
  EXPECT_EQ(described(*packages), (std::vector<std::string>{
                                      "Zeta | Zeta |  | 2.0.0 | npm | npm | other",
                                      "alpha | alpha |  | 1.0.0 | npm | npm | other",
                                      "eps | eps | 1.0.0 | 2.0.0 | npm | npm | major",
                                  }));
}

// Blank output counts as nothing outdated, and so does valid JSON that is not an object with
// members. Text that cannot be parsed is a failure, so an npm error message is not mistaken for an
// empty list.
TEST(NpmOutdated, FailsOnTextThatIsNotJsonAndIsEmptyForOtherValues) {
  EXPECT_FALSE(parse_npm_outdated("npm ERR! code ENOENT"));
  for (const char* output : {"", "  \r\n", "[]", "\"text\"", "{}"}) {
    SCOPED_TRACE(output);
    Result<std::vector<UpgradablePackage>> packages = parse_npm_outdated(output);
    ASSERT_TRUE(packages);
    EXPECT_TRUE(packages->empty());
  }
}

TEST(UpgradablePackageJson, KeepsTheKeyOrderAndWritesAMissingCatalogueAsNull) {
  const std::vector<UpgradablePackage> packages = {
      {"Git", "Git.Git", "2.42.0", "2.43.0", "winget", std::nullopt, "minor"}};
  // Comparing the whole text also fixes the spacing and the camel-case key names. The catalogue
  // key is written with null rather than left out, so a reader finds the same keys in each
  // package.
  EXPECT_EQ(upgradable_packages_to_json(packages),
            R"([{"name":"Git","id":"Git.Git","currentVersion":"2.42.0",)"
            R"("availableVersion":"2.43.0","source":"winget","catalogSource":null,)"
            R"("bumpKind":"minor"}])");
}

}  // namespace
}  // namespace corvantix::packages
