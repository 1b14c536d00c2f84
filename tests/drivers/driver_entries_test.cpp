// Reading the driver-store script's output: one object or an array, elements that do
// not decode skipped, anything that is not one JSON value giving nothing.
#include <gtest/gtest.h>

#include "drivers/driver_store.h"

namespace corvantix::drivers {
namespace {

// The tests feed JSON text to parse_driver_entries and compare the entries it gives, then encode
// one entry back. Each JSON constant has a matching DriverEntry below, and the two must be changed
// together. Faulty input is made from the good constants through with, so a case differs from a
// valid entry in just one spot.
const std::string kDisplay =
    R"({"publishedName":"oem12.inf","originalName":"nv_disp.inf","provider":"NVIDIA",)"
    R"("class":"Display","date":"6/21/2006","version":"10.0.19041.1","sizeBytes":0})";
// The empty date is a valid value; only a missing date key makes the entry fail.
const std::string kNet =
    R"({"publishedName":"oem3.inf","originalName":"e1d.inf","provider":"Intel",)"
    R"("class":"Net","date":"","version":"12.19.2.45","sizeBytes":0})";
const DriverEntry kDisplayEntry{"oem12.inf", "nv_disp.inf",  "NVIDIA", "Display",
                                "6/21/2006", "10.0.19041.1", 0};
const DriverEntry kNetEntry{"oem3.inf", "e1d.inf", "Intel", "Net", "", "12.19.2.45", 0};

// Changes the first occurrence in its own copy, leaving the constant intact. The searched text
// must be present: otherwise find gives npos and replace throws std::out_of_range.
std::string with(std::string entry, const std::string& from, const std::string& to) {
  entry.replace(entry.find(from), from.size(), to);
  return entry;
}

TEST(ParseDriverEntries, KeepsTheEntriesThatDecodeInTheirOrder) {
  struct Case {
    const char* rule;
    std::string text;
    std::vector<DriverEntry> expected;
  };
  // Faults have two reaches. Inside an array a bad element costs only itself, so [7, net,
  // "oem1.inf"] still gives the net entry. A fault around the value costs everything: the net
  // object followed by " trailing" gives nothing, although the object itself was complete.
  const Case cases[] = {
      {"one package is one object", kDisplay, {kDisplayEntry}},
      {"an array keeps its order", "[" + kNet + "," + kDisplay + "]", {kNetEntry, kDisplayEntry}},
      {"no packages", "[]", {}},
      {"no output", "", {}},
      {"white space may follow", kNet + " \r\n", {kNetEntry}},
      {"a null provider drops that entry only",
       "[" + with(kDisplay, R"("NVIDIA")", "null") + "," + kNet + "]",
       {kNetEntry}},
      {"a missing key drops the entry", "[" + with(kNet, R"("date":"",)", "") + "]", {}},
      {"a negative size drops the entry",
       "[" + with(kDisplay, R"("sizeBytes":0)", R"("sizeBytes":-1)") + "," + kNet + "]",
       {kNetEntry}},
      {"a fractional size drops the entry",
       "[" + kNet + "," + with(kDisplay, R"("sizeBytes":0)", R"("sizeBytes":1.5)") + "]",
       {kNetEntry}},
      {"a size is kept as given",
       with(kNet, R"("sizeBytes":0)", R"("sizeBytes":4096)"),
       {DriverEntry{"oem3.inf", "e1d.inf", "Intel", "Net", "", "12.19.2.45", 4096}}},
      {"an element that is not an object", "[7," + kNet + ",\"oem1.inf\"]", {kNetEntry}},
      {"unknown keys are ignored",
       with(kNet, R"("sizeBytes":0)", R"("sizeBytes":0,"x":[1])"),
       {kNetEntry}},
      {"a member given twice drops the entry",
       "[" + with(kNet, R"("date":"",)", R"("date":"","date":"",)") + "," + kDisplay + "]",
       {kDisplayEntry}},
      {"text that is not JSON", "pnputil is not recognized", {}},
      {"text after the value", kNet + " trailing", {}},
      {"a second value after the first", kNet + kDisplay, {}},
  };
  for (const Case& c : cases) {
    // Does not stop at a mismatch, so one run reports all failing rules by name.
    EXPECT_EQ(parse_driver_entries(c.text), c.expected) << c.rule;
  }
}

TEST(ParseDriverEntries, AnEntryEncodesWithItsKeysInOrder) {
  // The text must match to the byte, so the encoder may add no spaces and must write the size as a
  // plain 0.
  EXPECT_EQ(wire::encode(std::vector<DriverEntry>{kDisplayEntry}), "[" + kDisplay + "]");
}

}  // namespace
}  // namespace corvantix::drivers
