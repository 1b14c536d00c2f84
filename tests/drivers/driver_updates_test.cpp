// Driver updates with a fake Windows PowerShell that plays recorded outputs of the two
// scripts and records the scripts it got.
#include "drivers/driver_updates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "drivers/driver_scripts.h"
#include "support/fake_powershell.h"
#include "wire/json.h"

namespace corvantix::drivers {
namespace {

using ::testing::ElementsAre;

// Plays canned JSON through a fake PowerShell into find_driver_updates and compares the merged
// report, its error and the scripts that ran with exact values. A test builds its records with
// record(), registers both outputs with answers() before the call, then flattens the report with
// titles() and counts() so that order and content are checked in one comparison. Two plain tests
// at the end check the class-to-category and hardware-id helpers on which the merging and counting
// rest.
std::string record(const std::string& title, const std::string& driver_class,
                   const std::string& hardware_id) {
  // The arguments go into the JSON unescaped, so a title or id with a quote or backslash would
  // make the whole answer invalid; tests that need a backslash write their JSON by hand.
  return R"({"title":")" + title + R"(","driverClass":")" + driver_class +
         R"(","provider":"P","model":"M","driverDate":"2019-04-02","hardwareID":")" + hardware_id +
         R"(","severity":"","kbIds":[],"supportUrl":""})";
}

std::vector<std::string> titles(const DriverUpdatesReport& report) {
  std::vector<std::string> out;
  for (const DriverUpdate& e : report.entries) out.push_back(e.title + "/" + e.source);
  return out;
}

std::vector<std::string> counts(const DriverUpdatesReport& report) {
  std::vector<std::string> out;
  for (const DriverCategoryCount& c : report.by_category) {
    out.push_back(c.category + "=" + std::to_string(c.count));
  }
  return out;
}

// root_ must stay declared before fake_, which is built from it.
class DriverUpdates : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so no test reaches a PowerShell that is not
  // the fake.
  void SetUp() override {
    if (!fake_.installed()) GTEST_SKIP() << "it would replace the system's own PowerShell";
  }
  // The middle texts tell the scripts apart: Microsoft.Update.Session is the COM object of the
  // Windows Update Agent, Win32_PnPSignedDriver the WMI class of installed drivers.
  void answers(const std::string& wua, const std::string& stale) {
    fake_.answer_when("wua", "Microsoft.Update.Session", wua);
    fake_.answer_when("stale", "Win32_PnPSignedDriver", stale);
  }
  testing::TempRoot root_;
  testing::FakePowerShell fake_{root_};
};

TEST_F(DriverUpdates, BothListsEmptyIsAnEmptyReportAfterBothScripts) {
  answers("[]", "[]");
  const DriverUpdatesReport report = find_driver_updates(root_.ctx());
  EXPECT_EQ(wire::encode(report), R"({"entries":[],"byCategory":[],"error":null})");
  EXPECT_THAT(fake_.scripts(), ElementsAre(std::string(windows_update_drivers_script()),
                                           std::string(stale_drivers_script())));
}

TEST_F(DriverUpdates, OneOfferedUpdateIsOneEntryWithItsCategoryAndSource) {
  // A bare object, not an array of one, must still count as a list of one: ConvertTo-Json writes a
  // single piped item without brackets.
  answers(R"({"title":"Intel - Net - 12.19","driverClass":" Net ","provider":"Intel",)"
          R"("model":"I219-V","driverDate":"2024-01-09","hardwareID":"PCI\\VEN_8086",)"
          R"("severity":"Important","kbIds":["5034441"],"supportUrl":"https://x"})",
          "[]");
  const DriverUpdatesReport report = find_driver_updates(root_.ctx());
  // driverClass keeps its blanks while the category is found from the trimmed class, and the
  // script's "hardwareID" key leaves as "hardwareId".
  EXPECT_EQ(wire::encode(report),
            R"({"entries":[{"title":"Intel - Net - 12.19","driverClass":" Net ",)"
            R"("category":"Connectivity","provider":"Intel","model":"I219-V",)"
            R"("driverDate":"2024-01-09","hardwareId":"PCI\\VEN_8086","severity":"Important",)"
            R"("kbIds":["5034441"],"supportUrl":"https://x","source":"wua"}],)"
            R"("byCategory":[{"category":"Connectivity","count":1}],"error":null})");
}

TEST_F(DriverUpdates, RecordsThatDoNotDecodeAreSkippedAndMissingKeysAreEmpty) {
  // Of five elements two survive: a null kbIds, a numeric title and a bare string each fail to
  // decode, while absent keys become empty values.
  answers("[" + record("kept", "Display", "D1") + R"(,{"title":"no kb","kbIds":null},)" +
              R"({"title":7},{"title":"only a title"},"text"])",
          "not json");
  // The stale script's output here is no JSON at all; it counts as an empty list and leaves the
  // error null.
  const DriverUpdatesReport report = find_driver_updates(root_.ctx());
  EXPECT_THAT(titles(report), ElementsAre("kept/wua", "only a title/wua"));
  ASSERT_EQ(report.entries.size(), 2u);
  EXPECT_EQ(report.entries[1],
            (DriverUpdate{"only a title", "", "Other", "", "", "", "", "", {}, "", "wua"}));
  EXPECT_EQ(report.error, std::nullopt);
}

TEST_F(DriverUpdates, AFailedSearchIsItsMessageAloneAndTheStaleScriptNeverRuns) {
  // Just the text after "WUA_ERROR:" is reported, trimmed; the exception line before it is
  // dropped.
  answers("#stderr Exception from HRESULT\n#stderr WUA_ERROR: message  \n#exit 1",
          "[" + record("stale", "Display", "D") + "]");
  const DriverUpdatesReport report = find_driver_updates(root_.ctx());
  EXPECT_EQ(wire::encode(report), R"({"entries":[],"byCategory":[],"error":"message"})");
  EXPECT_THAT(fake_.scripts(), ElementsAre(std::string(windows_update_drivers_script())));
}

TEST_F(DriverUpdates, AFailureWithoutTheMarkerIsTheWholeErrorText) {
  answers("#stderr   Access is denied.  \n#exit 5", "[]");
  EXPECT_EQ(find_driver_updates(root_.ctx()).error, "Access is denied.");
}

TEST_F(DriverUpdates, AStaleDriverWithAnOfferedUpdateIsDroppedAndTheRestFollowTheUpdates) {
  // " x ; b " gives the keys x and b, "A;B" gives a and b; the shared b drops "same device". An
  // empty id gives no keys, so "no ids" cannot match "update 2" and stays.
  answers("[" + record("update", "Display", " x ; b ") + "," + record("update 2", "", "") + "]",
          "[" + record("same device", "Display", "A;B") + "," + record("kept", "Media", "C") + "," +
              record("no ids", "HDC", "") + "]");
  const DriverUpdatesReport report = find_driver_updates(root_.ctx());
  EXPECT_THAT(titles(report),
              ElementsAre("update/wua", "update 2/wua", "kept/stale", "no ids/stale"));
  // The dropped driver is not counted, hence Display=1 and not 2.
  EXPECT_THAT(counts(report), ElementsAre("Audio=1", "Display=1", "Storage=1", "Other=1"));
}

TEST_F(DriverUpdates, CountsComeInTheReportsOrderOfCategories) {
  // The input order is Other, Storage, Audio, Other, so the expected order cannot come from first
  // appearance; categories without entries are left out.
  answers("[" + record("o", "Unknown", "") + "," + record("s", "DiskDrive", "") + "," +
              record("a", "AudioEndpoint", "") + "," + record("o2", "", "") + "]",
          "[]");
  EXPECT_THAT(counts(find_driver_updates(root_.ctx())),
              ElementsAre("Audio=1", "Storage=1", "Other=2"));
}

TEST(DriverCategory, ComesFromTheTrimmedLowerCaseClass) {
  // The class must match as a whole: "Net Adapter" is Other although it begins with "Net".
  const std::pair<const char*, const char*> cases[] = {
      {"MEDIA", "Audio"},
      {" Net ", "Connectivity"},
      {"Bluetooth", "Connectivity"},
      {"Monitor", "Display"},
      {"SCSIAdapter", "Storage"},
      {"HIDClass", "Input"},
      {"ImagingDevice", "Printer"},
      {"", "Other"},
      {"Net Adapter", "Other"},
  };
  for (const auto& [driver_class, category] : cases) {
    EXPECT_EQ(driver_category(driver_class), category) << driver_class;
  }
}

TEST(HardwareIdKeys, SplitsTrimsLowersAndDropsEmptyPieces) {
  // The doubled semicolon and the blank after the last one would each give an empty key, on which
  // unrelated devices could match.
  EXPECT_THAT(hardware_id_keys(" PCI\\VEN_8086&DEV_15BC ;;usb\\Class_E0; "),
              ElementsAre("pci\\ven_8086&dev_15bc", "usb\\class_e0"));
  EXPECT_THAT(hardware_id_keys(""), ElementsAre());
}

}  // namespace
}  // namespace corvantix::drivers
