// The catalogue's shape and the two PowerShell scripts, byte for byte.
#include "bloatware/catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bloatware/bloatware_removal.h"
#include "bloatware/bloatware_states.h"
#include "core/text.h"

namespace corvantix::bloatware {
namespace {

// Pins the catalogue's rows and the text of the scripts that are handed to PowerShell. The row
// test collects totals in one pass and compares them afterwards, while the script tests compare
// whole lines or literals, so a change to a row count or to a script has to be repeated here.
TEST(BloatwareCatalogue, HoldsFortyTwoRowsOfKnownKindsWithUniqueIds) {
  std::set<std::string_view> ids;
  int appx = 0, winget = 0;
  const std::set<std::string_view> categories{"Microsoft", "OEM Dell", "OEM HP", "OEM Lenovo",
                                              "OEM Security"};
  const std::set<std::string_view> ranks{"conservative", "balanced", "aggressive"};
  for (const BloatwareDef& row : bloatware_catalogue()) {
    // The insertion reports false for an id that is already in the set, which is how a duplicate
    // is found.
    EXPECT_TRUE(ids.insert(row.id).second) << row.id;
    // Each comparison adds 0 or 1. Since 32 and 10 make up all 42 rows, no row can be of a third
    // kind.
    appx += row.kind == kKindAppx;
    winget += row.kind == kKindWinget;
    EXPECT_TRUE(categories.count(row.category)) << row.id;
    EXPECT_TRUE(ranks.count(row.aggressiveness)) << row.id;
    EXPECT_FALSE(row.identifier.empty() || row.display_name.empty() || row.note.empty()) << row.id;
    // Every id is a valid worker argument.
    EXPECT_LE(row.id.size(), 128u);
  }
  EXPECT_EQ(bloatware_catalogue().size(), 42u);
  EXPECT_EQ(appx, 32);
  EXPECT_EQ(winget, 10);
  EXPECT_EQ(bloatware_catalogue().front().id, "ms.bingnews");
  EXPECT_EQ(bloatware_catalogue().back().id, "oem.candy.crush");
}

TEST(BloatwareScripts, ListingAsksForTheCurrentUsersFamilyNamesOnly) {
  const std::string_view script = appx_listing_script();
  const std::vector<std::string> lines = split_collect(script, '\n');
  // The sixth line is the empty piece after the final newline. The check must stop the test, as
  // the lines are indexed below.
  ASSERT_EQ(lines.size(), 6u) << script;
  EXPECT_EQ(lines[0], "$ErrorActionPreference='SilentlyContinue'");
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(lines[i].starts_with("# ")) << lines[i];
  // The phrase can only be in one of the three comment lines, because the other lines are compared
  // in full and do not hold it.
  EXPECT_NE(script.find("-AllUsers enumerates every user profile"), std::string_view::npos);
  EXPECT_EQ(lines[4], "Get-AppxPackage | Select-Object -ExpandProperty PackageFamilyName -Unique");
  EXPECT_EQ(lines[5], "");
}

TEST(BloatwareScripts, RemovalScriptOfOneRowIsTheEightLines) {
  // The installed package is matched by its full family name, the provisioned one by the part
  // before the underscore and a wildcard. A failed package removal ends in the catch and prints an
  // ERR line, while errors from removing the provisioned copy are silenced and 'OK' still follows.
  EXPECT_EQ(appx_removal_script("Microsoft.BingNews_8wekyb3d8bbwe"),
            "$ErrorActionPreference='Stop'\n"
            "try {\n"
            "  Get-AppxPackage -AllUsers -Name * | Where-Object { $_.PackageFamilyName -eq "
            "'Microsoft.BingNews_8wekyb3d8bbwe' } |\n"
            "    Remove-AppxPackage -AllUsers -ErrorAction Stop\n"
            "  Get-AppxProvisionedPackage -Online | Where-Object { $_.PackageName -like "
            "'Microsoft.BingNews*' } |\n"
            "    Remove-AppxProvisionedPackage -Online -ErrorAction SilentlyContinue | Out-Null\n"
            "  'OK'\n"
            "} catch { \"ERR: $($_.Exception.Message)\" }\n");
}

// PowerShell also accepts the curly quote U+2019, the bytes E2 80 99, as a single quote. Each
// quote is therefore doubled with itself, in both literals.
TEST(BloatwareScripts, QuotesInANameCannotEndTheLiterals) {
  // No catalogue row holds one; the quoting still holds for every kind of quote.
  const std::string script = appx_removal_script(
      "a'b\xE2\x80\x99"
      "c_x");
  // The C++ literal is split before the c, which would otherwise be read as another hex digit of
  // \x99.
  EXPECT_NE(script.find("-eq 'a''b\xE2\x80\x99\xE2\x80\x99"
                        "c_x' }"),
            std::string::npos);
  // The name is cut at the underscore before the wildcard is added, so c_x ends as c*.
  EXPECT_NE(script.find("-like 'a''b\xE2\x80\x99\xE2\x80\x99"
                        "c*' }"),
            std::string::npos);
}

}  // namespace
}  // namespace corvantix::bloatware
