// DWORD settings: the readings of a value in their order, the PowerShell script that
// writes one (quotes doubled, a text value kept as text) and its answer, and the write
// over the emulated registry.
#include "tweaks/registry_dword.h"

#include <gtest/gtest.h>

#include "common/fake_ports.h"
#include "fixtures/registry/test_registry.h"
#include "support/temp_root.h"
#ifndef _WIN32
#include "tweaks/registry_ports_root.h"
#endif

namespace corvantix::tweaks {
namespace {

using platform::RegistryHive;

// Every row reads one value through the same key, so the rows differ in the stored data or the
// hive word. Two rows turn on how bytes widen: 0xFFFFFFFF must come back as 4294967295, where sign
// extension would give -1, and a big-endian 0x102 taken in little-endian order would give
// 0x02010000 instead of 258.
TEST(ReadRegistryDword, TakesTheFirstReadingThatFitsAndNothingElse) {
  testing::TempRoot root;
  testing::TestRegistry registry(root);
  ASSERT_TRUE(registry.load_fixture("dwords.reg"));
  const std::string key = registry.key("Dwords");
  // An empty want means the reading yields no number at all, which differs from reading 0.
  struct Case {
    const char* label;
    const char* hive;
    const char* name;
    std::optional<std::int64_t> want;
  } cases[] = {
      {"a DWORD widens without sign", "HKCU", "AllOnes", 4294967295},
      {"a big-endian DWORD is byte-swapped", "HKCU", "BigEndian", 0x102},
      {"a QWORD reads as it is", "HKCU", "Qword5", 5},
      {"a QWORD reads as signed", "HKCU", "QwordNegative", -1},
      {"a text is trimmed", "HKCU", "Blanks", 1},
      {"a text may have one plus", "HKCU", "Plus", 7},
      {"a text may have one minus", "HKCU", "Minus12", -12},
      {"an expandable text reads too", "HKCU", "Expand", 42},
      {"a text list reads too", "HKCU", "Multi", 8},
      {"hex is no decimal", "HKCU", "Hex", std::nullopt},
      {"a sign alone is no number", "HKCU", "Sign", std::nullopt},
      {"two signs are no number", "HKCU", "Signs", std::nullopt},
      {"an empty text is no number", "HKCU", "Empty", std::nullopt},
      {"a number beyond 64 bits is none", "HKCU", "Overflow", std::nullopt},
      {"binary data is none", "HKCU", "Binary", std::nullopt},
      {"a DWORD of two bytes is none", "HKCU", "ShortDword", std::nullopt},
      {"a missing value is none", "HKCU", "Nowhere", std::nullopt},
      {"the hive word is upper case only", "hkcu", "AllOnes", std::nullopt},
      {"an unknown hive word is none", "HKCC", "AllOnes", std::nullopt},
  };
  for (const Case& c : cases) {
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the label tells
    // which row failed.
    EXPECT_EQ(read_registry_dword(registry.registry(), c.hive, key, c.name), c.want) << c.label;
  }
  // AllOnes exists in the parent key, so an empty result here also shows that a missing key
  // doesn't fall back to its parent.
  EXPECT_EQ(read_registry_dword(registry.registry(), "HKCU", key + "\\Missing", "AllOnes"),
            std::nullopt);
}

// -LiteralPath: with -Path a "[" or "*" in the key is a wildcard, so the guard could miss
// the existing key and New-Item -Force would then delete it with all its values.
TEST(RegistryDwordScript, IsTheSevenLinesWithEveryQuoteDoubled) {
  // The bytes E2 80 99 are a typographic apostrophe, which PowerShell also accepts as a single
  // quote; left undoubled it would end the literal early. The Stop preference turns
  // non-terminating errors into ones the catch block sees, so a failure is reported through the
  // ERR text.
  EXPECT_EQ(registry_dword_script("HKCU", "Software\\O'Brien\xE2\x80\x99s", "it's", 0),
            "$ErrorActionPreference='Stop'\n"
            "try {\n"
            "  $p = 'HKCU:\\Software\\O''Brien\xE2\x80\x99\xE2\x80\x99s'\n"
            "  if (-not (Test-Path -LiteralPath $p)) { New-Item -Path $p -Force | Out-Null }\n"
            "  Set-ItemProperty -LiteralPath $p -Name 'it''s' -Value 0 -Type DWord -Force\n"
            "  'OK'\n"
            "} catch { \"ERR: $($_.Exception.Message)\" }\n");
}

// With no type given the number goes in bare as a DWord, sign included. With one of the text types
// it is quoted and the matching -Type is named, so 2000 becomes '2000' with String.
TEST(RegistryDwordScript, WritesTheNumberAsTextInTheTypeTheValueAlreadyHas) {
  struct Case {
    std::optional<std::uint32_t> type;
    std::int64_t value;
    const char* line;
  } cases[] = {
      {std::nullopt, -5, "-Value -5 -Type DWord -Force"},
      {platform::reg_type::sz, 2000, "-Value '2000' -Type String -Force"},
      {platform::reg_type::expand_sz, 3, "-Value '3' -Type ExpandString -Force"},
      {platform::reg_type::multi_sz, 4, "-Value '4' -Type MultiString -Force"},
  };
  for (const Case& c : cases) {
    const std::string script = registry_dword_script("HKLM", "SYSTEM\\CurrentControlSet\\Control",
                                                     "WaitToKillServiceTimeout", c.value, c.type);
    // The search starts at -Name and ends with the line feed, so it fixes the order of the
    // parameters and allows nothing after -Force.
    EXPECT_NE(script.find("-Name 'WaitToKillServiceTimeout' " + std::string(c.line) + "\n"),
              std::string::npos)
        << script;
  }
}

// The check is on a prefix once a byte-order mark is passed over, so OKAY counts as success while
// a lone O, an empty answer and an ERR line don't. The exit code is 0 in all the recorded outputs,
// so the text alone decides.
TEST(SetRegistryDwordWithPowerShell, SucceedsOnlyWhenTheAnswerBeginsWithOk) {
  struct Case {
    // Holds either the output of a finished process or the error of one that could not be started.
    Result<platform::ProcessOutput> answer;
    bool want;
  } cases[] = {
      {platform::ProcessOutput{0, "\xEF\xBB\xBFOK\r\n", {}}, true},
      {platform::ProcessOutput{0, "OKAY", {}}, true},
      {platform::ProcessOutput{0, "ERR: Requested registry access is not allowed.", {}}, false},
      {platform::ProcessOutput{0, "O", {}}, false},
      {platform::ProcessOutput{0, "", {}}, false},
      {make_error("PowerShell cannot be started"), false},
  };
  for (const Case& c : cases) {
    testing::TempRoot root;
    auto recorded = std::make_unique<testing::RecordedPowerShell>(c.answer);
    // Taken before the move below: the context then owns the object, whose address stays the same,
    // so the requests can still be read while root lives.
    const testing::RecordedPowerShell& shell = *recorded;
    root.ctx().powershell = std::move(recorded);
    EXPECT_EQ(set_registry_dword_with_powershell(root.ctx(), "HKCU", "Software\\A", "B", 1),
              c.want);
    const std::vector<platform::PowerShellRequest> requests = shell.requests();
    // One request is expected for failing answers too, so a failure is not retried. ASSERT also
    // guards the front() call that follows.
    ASSERT_EQ(requests.size(), 1u);
    const platform::PowerShellRequest& request = requests.front();
    EXPECT_EQ(request.flavor, platform::PowerShellFlavor::Windows);
    // The expected script is built without a type, so this route writes a DWord.
    EXPECT_EQ(request.args, (std::vector<std::string>{
                                "-Command", registry_dword_script("HKCU", "Software\\A", "B", 1)}));
  }
}

#ifndef _WIN32
TEST(SetRegistryDword, OnTheEmulatedRegistryMakesTheKeyAndKeepsATextValueText) {
  testing::RegistryPortsRoot r;
  const std::string key = "Software\\Corvantix Dword\\New";
  // Without this precondition the next write would not show that a missing key gets created.
  ASSERT_FALSE(r.key_exists("HKCU", key));
  // 4294967295 is the largest number a DWORD holds, and the apostrophe in the name has to survive
  // the script's quoting and come back single.
  EXPECT_TRUE(set_registry_dword(r.ports(), "HKCU", key, "it's", 4294967295));
  EXPECT_EQ(r.value("HKCU", key, "it's"), platform::registry_number_value("it's", 0xFFFFFFFFu));

  ASSERT_TRUE(r.put("HKLM", key, platform::registry_text_value("Text", "5000")));
  EXPECT_TRUE(set_registry_dword(r.ports(), "HKLM", key, "Text", 2000));
  EXPECT_EQ(r.value("HKLM", key, "Text"), platform::registry_text_value("Text", "2000"));
  // The list stays a list: its one string "1" is replaced by "0" rather than the value turning
  // into a DWORD.
  ASSERT_TRUE(r.put("HKLM", key, platform::registry_multi_text_value("List", {"1"})));
  EXPECT_TRUE(set_registry_dword(r.ports(), "HKLM", key, "List", 0));
  EXPECT_EQ(r.value("HKLM", key, "List"), platform::registry_multi_text_value("List", {"0"}));

  // A number that a DWORD cannot hold, and hives PowerShell has no drive for.
  EXPECT_FALSE(set_registry_dword(r.ports(), "HKCU", key, "Big", 4294967296));
  EXPECT_FALSE(set_registry_dword(r.ports(), "HKCR", key, "x", 1));
  EXPECT_FALSE(set_registry_dword(r.ports(), "HKU", key, "x", 1));
  // 4294967296 cut to 32 bits would be stored as 0, so the refusal has to leave no value behind.
  EXPECT_FALSE(r.value("HKCU", key, "Big").has_value());
  // A refused hive must not leave a newly made key either.
  EXPECT_FALSE(r.key_exists("HKCR", key));
}

TEST(DeleteRegistryValueWithBackup, BacksUpTheKeyAndFailsWhereThereIsNothingToDelete) {
  testing::RegistryPortsRoot r;
  const std::string key = "SOFTWARE\\Policies\\Microsoft\\Edge";
  ASSERT_TRUE(r.put("HKLM", key, platform::registry_number_value("StartupBoostEnabled", 0)));
  EXPECT_TRUE(delete_registry_value_with_backup(r.ports(), "HKLM", key, "StartupBoostEnabled"));
  EXPECT_FALSE(r.value("HKLM", key, "StartupBoostEnabled").has_value());
  // The backup's name joins a time stamp, the hive and the key with its backslashes turned into
  // underscores, then two underscores and the value name.
  EXPECT_EQ(r.backups(),
            std::vector<std::string>{"20240305-070809-HKLM_SOFTWARE_Policies_Microsoft_Edge__"
                                     "StartupBoostEnabled.reg"});

  // The value is gone now: the export still succeeds, the deletion fails.
  EXPECT_FALSE(delete_registry_value_with_backup(r.ports(), "HKLM", key, "StartupBoostEnabled"));
  // No key: the export fails.
  EXPECT_FALSE(delete_registry_value_with_backup(r.ports(), "HKLM", key + "\\Nowhere", "x"));
  const auto audit = r.audit();
  // Each of the three calls leaves one line, failures included, in call order.
  ASSERT_EQ(audit.size(), 3u);
  EXPECT_EQ(audit[0], "reg-delete-value HKLM\\" + key + " ok null");
  // rfind from position 0 is a prefix test, so the wording of the error after the failed step is
  // left open. The step differs between the two failures: the delete for a missing value, the
  // export for a missing key.
  EXPECT_EQ(audit[1].rfind("reg-delete HKLM\\" + key + " failed reg delete: ", 0), 0u) << audit[1];
  EXPECT_EQ(audit[2].rfind("reg-delete HKLM\\" + key + "\\Nowhere failed reg export: ", 0), 0u)
      << audit[2];
}
#endif

}  // namespace
}  // namespace corvantix::tweaks
