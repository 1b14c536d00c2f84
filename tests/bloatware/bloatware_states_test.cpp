// Installed flags from a recorded appx listing and a list of installed programs.
#include "bloatware/bloatware_states.h"

#include <gtest/gtest.h>

#include "bloatware/fake_machine.h"

namespace corvantix::bloatware {
namespace {

// Checks how the catalogue's rows become entries with an installed flag, using a fake machine that
// supplies the appx listing and the installed programs. Store rows are compared with whole listing
// lines and makers' rows with parts of program names, and neither source may satisfy the other
// kind. The helper reduces the entries to the ids flagged as installed, in the order of the
// entries. The second test then compares each entry with its catalogue row and pins the JSON form.
std::vector<std::string> installed_ids(const std::vector<BloatwareEntry>& entries) {
  std::vector<std::string> ids;
  for (const BloatwareEntry& e : entries) {
    if (e.installed) ids.push_back(e.id);
  }
  return ids;
}

TEST(BloatwareStates, InstalledFlagsFollowTheListingAndTheProgramNames) {
  struct Case {
    const char* rule;
    std::string listing;
    std::vector<std::string> programs;
    std::vector<std::string> installed;
  };
  // Family names must equal a trimmed line, ignoring case, whereas a fragment may lie anywhere in
  // a name. "Lenovo Nowhere" therefore matches Lenovo Now, but the extra space in "HP Jump Start"
  // keeps oem.hp.jumpstart out.
  const Case cases[] = {
      {"nothing listed, nothing installed (PowerShell cannot start)", "", {}, {}},
      {"CRLF lines, blanks and padding",
       "\r\nMicrosoft.BingNews_8wekyb3d8bbwe\r\n\r\n  Microsoft.Todos_8wekyb3d8bbwe \r\n",
       {},
       {"ms.bingnews", "ms.todos"}},
      {"a family name in other letter case",
       "MICROSOFT.GETHELP_8WEKYB3D8BBWE\n",
       {},
       {"ms.gethelp"}},
      {"a longer name holding the family name is another package",
       "Microsoft.BingNews_8wekyb3d8bbweX\nxMicrosoft.Todos_8wekyb3d8bbwe\n",
       {},
       {}},
      {"a listing line is never a program name", "Norton\n", {}, {}},
      {"a program name containing the fragment in any case",
       "",
       {"NortonLifeLock NORTON 360", "Dell Update for Windows 10"},
       {"oem.dell.update", "oem.norton.security"}},
      {"a program name is never a family name", "", {"Microsoft.BingNews_8wekyb3d8bbwe"}, {}},
      {"containment of the whole fragment, its space included",
       "",
       {"Lenovo Nowhere", "HP Jump Start"},
       {"oem.lenovo.now"}},
  };
  for (const Case& c : cases) {
    testing::FakeBloatwareMachine machine;
    machine.appx_listing = c.listing;
    for (const std::string& name : c.programs) {
      machine.programs.push_back(testing::installed_program(name));
    }
    const std::vector<BloatwareEntry> entries = list_bloatware_states(machine.sources());
    // The order is the catalogue's and not that of the programs, so Dell comes before Norton
    // although Norton was added first.
    EXPECT_EQ(installed_ids(entries), c.installed) << c.rule;
    // One listing serves all the rows. A script per row would make this list longer.
    EXPECT_EQ(machine.scripts, std::vector<std::string>{std::string(appx_listing_script())})
        << c.rule;
  }
}

TEST(BloatwareStates, EveryEntryCopiesItsRowWithSizeZero) {
  testing::FakeBloatwareMachine machine;
  const std::vector<BloatwareEntry> entries = list_bloatware_states(machine.sources());
  // Must stop the test on a mismatch, because the loop indexes both lists with the same counter.
  ASSERT_EQ(entries.size(), bloatware_catalogue().size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const BloatwareDef& row = bloatware_catalogue()[i];
    EXPECT_EQ(entries[i],
              (BloatwareEntry{std::string(row.id), std::string(row.display_name),
                              std::string(row.category), std::string(row.kind),
                              std::string(row.identifier), std::string(row.aggressiveness), false,
                              0, std::string(row.note)}));
  }
  // Index 41 is the last of the 42 rows. The row's note goes out as "description", and the
  // comparison also fixes the order of the keys.
  EXPECT_EQ(wire::encode(entries[41]),
            R"({"id":"oem.candy.crush","displayName":"Candy Crush Saga","category":"Microsoft",)"
            R"("kind":"appx","identifier":"king.com.CandyCrushSaga_kgqvnymyfvs32",)"
            R"("aggressiveness":"conservative","installed":false,"sizeBytes":0,)"
            R"("description":"Pre-installed game."})");
}

}  // namespace
}  // namespace corvantix::bloatware
