// The USB device history: the class-key parse and the synthetic-serial test as tables,
// the records of a .reg fixture read through the registry port (the emulated registry on
// Linux, the real one under Wine), the scope that adds the USB tree, and the two caps.
#include "forensics/usb_collector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "forensics/page_sink.h"
#include "forensics/rebased_registry.h"
#include "forensics/record_view.h"
#include "support/temp_root.h"

namespace corvantix::forensics {
namespace {

using ::testing::ElementsAre;
using testing::field_text;

// The key is split at "&" and the first part is skipped, so
// "Disk&Ven_Acme_Co&Prod_Fast_Stick&Rev_1_0" leaves three parts to match by prefix. "Ven_" gives
// "Acme Co" with its underscore replaced, while the revision keeps "1_0". A prefix with nothing
// after it counts as missing, not as an empty text.
TEST(UsbClassKey, ParsesVendorProductAndRevision) {
  const std::optional<std::string> none;
  struct Case {
    const char* rule;
    const char* key;
    std::optional<std::string> vendor, product, revision;
  } cases[] = {
      {"underscores become spaces, the revision stays", "Disk&Ven_Acme_Co&Prod_Fast_Stick&Rev_1_0",
       "Acme Co", "Fast Stick", "1_0"},
      {"a VID/PID key has none", "VID_046D&PID_C52B", none, none, none},
      {"no \"&\": nothing is parsed", "Ven_Acme", none, none, none},
      {"the part before the first \"&\" is not used", "Ven_Lead&Prod_X", none, "X", none},
      {"a prefix without text after it", "Disk&Ven_&Prod_P", none, "P", none},
      {"prefixes are case-sensitive", "Disk&VEN_Acme&prod_x&Rev_2", none, none, "2"},
      {"the last of repeated prefixes wins", "Disk&Ven_A&Ven_B", "B", none, none},
  };
  for (const Case& c : cases) {
    // Compares the three parts together, so a value that lands in the wrong part fails too.
    EXPECT_EQ(parse_usb_class_key(c.key), (UsbClassKey{c.vendor, c.product, c.revision})) << c.rule;
  }
}

// Synthetic means exactly three non-empty runs of hex digits joined by "&", in either letter case.
// "7&1a2b3c&0" passes, while "AA0011223344&0" has two runs and counts as the device's own serial
// followed by a suffix.
TEST(UsbSerial, OnlyThreeHexRunsAreSynthetic) {
  struct Case {
    const char* rule;
    const char* instance;
    bool synthetic;
  } cases[] = {
      {"three hex runs", "7&1a2b3c&0", true},       {"upper-case hex", "6&ABCDEF&1", true},
      {"a G in a run", "7&1G2b3c&0", false},        {"two runs", "AA0011223344&0", false},
      {"four runs", "5&2f3a&0&1", false},           {"an empty run", "7&&0", false},
      {"a real serial", "0123456789ABCDEF", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_synthetic_serial(c.instance), c.synthetic) << c.rule;
}

class UsbFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(registry_.load_fixture("forensic_usb.reg").ok()); }

  // Leaves the rest of the context at its defaults and takes the sink from the test, which thus
  // chooses the cap. The rebased registry is a temporary that lives until the call has returned,
  // and the statistics come back by value.
  ReadStats collect(std::optional<ArtifactScope> scope, PageSink& sink) {
    CollectContext context;
    context.query.scope = std::move(scope);
    return collect_usb_history(*testing::rebased(registry_), context, sink);
  }

  // Must stay above registry_, which is built from it and has to be destroyed before it.
  testing::TempRoot root_;
  testing::TestRegistry registry_{root_};
};

using testing::kAbsent;

TEST_F(UsbFixture, StorageDevicesWithTheirNamesAndSerials) {
  PageSink sink(1000);
  const ReadStats stats = collect(std::nullopt, sink);
  // Holds the fields as text so that one comparison covers a whole device. kAbsent marks a field
  // that the record does not have, which differs from one that is present but empty.
  struct Row {
    std::string id, primary, vendor, product, revision, synthetic, friendly, desc, mfg, service;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> rows;
  for (const ArtifactRecord& r : sink.records()) {
    rows.push_back({r.record_id, r.primary, field_text(r, "vendor"), field_text(r, "product"),
                    field_text(r, "revision"), field_text(r, "syntheticSerial"),
                    field_text(r, "friendlyName"), field_text(r, "deviceDesc"),
                    field_text(r, "manufacturer"), field_text(r, "service")});
  }
  // The primary text is the friendly name if the field exists, even when empty (first row), then
  // the device description (second row), then the class key ("Plain"). Rows follow the class keys,
  // then the instances below them.
  EXPECT_THAT(
      rows, ElementsAre(Row{"usb:USBSTOR:CdRom&Ven_Old&Prod_Drive:7&1G2b3c&0", "", "Old", "Drive",
                            kAbsent, "false", "", kAbsent, kAbsent, kAbsent},
                        Row{"usb:USBSTOR:Disk&Ven_Acme_Co&Prod_Fast_Stick&Rev_1.00:7&1a2b3c&0",
                            "Disk drive", "Acme Co", "Fast Stick", "1.00", "true", kAbsent,
                            "Disk drive", "(Standard disk drives)", "disk"},
                        Row{"usb:USBSTOR:Disk&Ven_Acme_Co&Prod_Fast_Stick&Rev_1.00:AA0011223344&0",
                            "Acme Fast Stick USB Device", "Acme Co", "Fast Stick", "1.00", "false",
                            "Acme Fast Stick USB Device", kAbsent, kAbsent, kAbsent},
                        Row{"usb:USBSTOR:Plain:SERIAL0001", "Plain", kAbsent, kAbsent, kAbsent,
                            "false", kAbsent, kAbsent, kAbsent, kAbsent}));
  // Counts trees and not devices: one tree was read although it gave four records.
  EXPECT_EQ(stats.scanned_sources, 1u);
  EXPECT_TRUE(stats.warnings.empty());
  EXPECT_FALSE(stats.truncated);

  // The second record is the one with a description, manufacturer and service. Its parent id is
  // built from tree and class key without the serial, so the other Acme stick has the same parent.
  const ArtifactRecord& disk = sink.records()[1];
  EXPECT_EQ(disk.artifact_id, "usb-history");
  EXPECT_EQ(disk.record_kind, "usb-device");
  EXPECT_EQ(disk.parent_id, "usb-class:USBSTOR:Disk&Ven_Acme_Co&Prod_Fast_Stick&Rev_1.00");
  EXPECT_EQ(disk.secondary, "USBSTOR\\Disk&Ven_Acme_Co&Prod_Fast_Stick&Rev_1.00");
  // Device records carry no time, so the activity timeline leaves them out.
  EXPECT_FALSE(disk.timeline_ts.has_value());
  // A value missing from the registry leaves its key out altogether: friendlyName is not in this
  // list.
  EXPECT_THAT(
      testing::field_keys(disk),
      ElementsAre("tree", "classKey", "vendor", "product", "revision", "serial", "syntheticSerial",
                  "deviceDesc", "manufacturer", "containerId", "service"));
  EXPECT_EQ(field_text(disk, "containerId"), "{11111111-2222-3333-4444-555555555555}");
}

TEST_F(UsbFixture, OnlyTheNamedScopeIncludeGenericAddsTheUsbTree) {
  // The kind of the scope counts as well as its text: a path scope that reads "include-generic"
  // still gives one tree.
  struct Case {
    const char* rule;
    std::optional<ArtifactScope> scope;
    std::uint64_t trees;
  } cases[] = {
      {"no scope", std::nullopt, 1},
      {"another named scope", ArtifactScope(NamedScope{"generic"}), 1},
      {"a path scope", ArtifactScope(PathScope{"include-generic"}), 1},
      {"include-generic", ArtifactScope(NamedScope{"include-generic"}), 2},
  };
  for (const Case& c : cases) {
    PageSink sink(1000);
    const ReadStats stats = collect(c.scope, sink);
    EXPECT_EQ(stats.scanned_sources, c.trees) << c.rule;
    // The storage tree holds four devices and the USB tree one, so one tree gives 3 + 1 = 4
    // records and two give 3 + 2 = 5.
    ASSERT_EQ(sink.records().size(), 3 + c.trees) << c.rule;
    if (c.trees == 2) {
      // The USB tree is read after the storage tree, which puts its device last. Its VID/PID key
      // has no vendor part, so that field is absent.
      const ArtifactRecord& mouse = sink.records().back();
      EXPECT_EQ(mouse.record_id, "usb:USB:VID_046D&PID_C52B:5&2f3a&0&1");
      EXPECT_EQ(mouse.primary, "USB Input Device");
      EXPECT_EQ(field_text(mouse, "vendor"), kAbsent);
      EXPECT_EQ(field_text(mouse, "service"), "HidUsb");
    }
  }
}

TEST_F(UsbFixture, AMissingTreeIsAWarningAndTheOtherTreeIsStillRead) {
  // A second root with its own registry, since the one loaded in SetUp contains the storage tree
  // that has to be missing here.
  testing::TempRoot other;
  testing::TestRegistry empty(other);
  ASSERT_TRUE(empty
                  .load("Windows Registry Editor Version 5.00\n\n"
                        "[HKEY_CURRENT_USER\\Software\\CorvantixTest\\Fixture\\HKLM\\SYSTEM\\"
                        "CurrentControlSet\\Enum\\USB\\Root&Hub\\1]\n")
                  .ok());
  CollectContext context;
  context.query.scope = ArtifactScope(NamedScope{"include-generic"});
  PageSink sink(1000);
  const ReadStats stats = collect_usb_history(*testing::rebased(empty), context, sink);
  ASSERT_EQ(stats.warnings.size(), 1u);
  // Only the start and the end of the warning are compared, so the wording of the reason in
  // between may differ between platforms.
  EXPECT_TRUE(
      stats.warnings[0].starts_with("USBSTOR: open SYSTEM\\CurrentControlSet\\Enum\\USBSTOR: "))
      << stats.warnings[0];
  EXPECT_TRUE(stats.warnings[0].ends_with(" (os error 2)")) << stats.warnings[0];
  EXPECT_THAT(testing::record_ids(sink.records()), ElementsAre("usb:USB:Root&Hub:1"));
}

TEST_F(UsbFixture, TheSinkCapStopsAtTheRefusedRecordWithoutTheClassWarning) {
  // Four devices meet room for two. A full sink ends the read with truncated alone; the warning
  // belongs to the limit on class entries.
  PageSink sink(2);
  const ReadStats stats = collect(std::nullopt, sink);
  EXPECT_EQ(sink.records().size(), 2u);
  EXPECT_TRUE(stats.truncated);
  EXPECT_TRUE(stats.warnings.empty());
}

// 2001 class entries: the first 2000 give records, then the warning and truncated.
TEST(UsbHistory, StopsAfterTwoThousandClassEntries) {
  testing::TempRoot root;
  testing::TestRegistry registry(root);
  std::string reg = "Windows Registry Editor Version 5.00\n\n";
  for (int i = 0; i < 2001; ++i) {
    char name[16];
    // Four padded digits make the order by name the same as the order by number, so C1999 is the
    // 2000th entry and C2000 the one left out.
    std::snprintf(name, sizeof name, "C%04d", i);
    reg +=
        "[HKEY_CURRENT_USER\\Software\\CorvantixTest\\Fixture\\HKLM\\SYSTEM\\CurrentControlSet\\"
        "Enum\\USBSTOR\\" +
        std::string(name) + "\\S]\n";
  }
  ASSERT_TRUE(registry.load(reg).ok());
  // Far above the 2001 records possible, so the stop can come only from the limit on class
  // entries.
  PageSink sink(100000);
  const ReadStats stats = collect_usb_history(*testing::rebased(registry), {}, sink);
  EXPECT_EQ(sink.records().size(), 2000u);
  EXPECT_EQ(sink.records().back().record_id, "usb:USBSTOR:C1999:S");
  EXPECT_THAT(stats.warnings, ElementsAre("stopped after 2000 class entries"));
  EXPECT_TRUE(stats.truncated);
}

}  // namespace
}  // namespace corvantix::forensics
