// The Shell Link reader against Debian's lnkinfo (liblnk-utils, installed by
// scripts/install-deps.sh): for each builder file both must read the same local path,
// volume, strings and tracker ids. Skipped, with the reason, where lnkinfo is missing.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "forensics/shell_link.h"
#include "forensics/shell_link_builder.h"
#include "support/temp_root.h"

namespace corvantix::forensics {
namespace {

// Both the skip check and the command line use this absolute path, so the binary that was checked
// is the one that runs, whatever PATH says.
constexpr const char* kLnkinfo = "/usr/bin/lnkinfo";

// "\tName\t\t\t: value" lines of lnkinfo's report, by name.
std::map<std::string, std::string> lnkinfo_report(const std::string& file) {
  std::map<std::string, std::string> out;
  // The single quotes keep a path with spaces in one argument, so the path itself must not hold
  // one. Error output joins the same pipe and is dropped below unless it looks like a report line.
  const std::string command = std::string(kLnkinfo) + " '" + file + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  // An empty map stands for "nothing read"; the test checks for it before it compares.
  if (pipe == nullptr) return out;
  std::string text;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  ::pclose(pipe);
  for (const std::string& line : split_collect(text, '\n')) {
    // The first colon followed by a space splits the line. The colon in "C:\\Users" has no space
    // after it, and a later ": " stays part of the value.
    const std::size_t colon = line.find(": ");
    if (line.empty() || line[0] != '\t' || colon == std::string::npos) continue;
    // Trimming removes the leading tab and the tabs that pad the name up to the colon. A name that
    // occurs twice keeps its last value.
    out[std::string(trim_ascii(line.substr(0, colon)))] = line.substr(colon + 2);
  }
  return out;
}

// What our reader says, in lnkinfo's words.
std::map<std::string, std::string> our_report(const ShellLink& l) {
  // An absent field makes no entry, so the comparison of the two maps also checks which fields are
  // present.
  std::map<std::string, std::string> out;
  // Base and suffix are joined into one path: "E:\\" and "photos\\cat.jpg" give
  // "E:\\photos\\cat.jpg".
  if (l.local_base_path) out["Local path"] = *l.local_base_path + l.common_path_suffix.value_or("");
  if (l.drive_serial_number) {
    char hex[16];
    // Eight padded digits, so 0xBEEF becomes "0x0000beef"; with the prefix and the terminator that
    // is 11 of the 16 bytes.
    std::snprintf(hex, sizeof hex, "0x%08x", *l.drive_serial_number);
    out["Drive serial number"] = hex;
  }
  if (l.drive_type) out["Drive type"] = std::to_string(l.drive_type->raw);
  if (l.volume_label) out["Volume label"] = *l.volume_label;
  if (l.name) out["Description"] = *l.name;
  if (l.relative_path) out["Relative path"] = *l.relative_path;
  if (l.working_dir) out["Working directory"] = *l.working_dir;
  if (l.arguments) out["Command line arguments"] = *l.arguments;
  if (l.icon_location) out["Icon location"] = *l.icon_location;
  if (l.machine_id) out["Machine identifier"] = *l.machine_id;
  // The builder specs spell these ids in capitals, so case is levelled before the texts are
  // compared.
  if (l.droid_volume_id) out["Droid volume identifier"] = ascii_lower(*l.droid_volume_id);
  if (l.droid_file_id) out["Droid file identifier"] = ascii_lower(*l.droid_file_id);
  return out;
}

// lnkinfo's report cut to the names ours has, the drive type to its number.
std::map<std::string, std::string> comparable(std::map<std::string, std::string> theirs) {
  std::map<std::string, std::string> out;
  // These names must match the keys our_report writes. A key added there alone would make the two
  // maps differ for each link that has the field.
  for (const char* name :
       {"Local path", "Drive serial number", "Drive type", "Volume label", "Description",
        "Relative path", "Working directory", "Command line arguments", "Icon location",
        "Machine identifier", "Droid volume identifier", "Droid file identifier"}) {
    auto it = theirs.find(name);
    // An empty value is what ours leaves absent (an empty label).
    if (it == theirs.end() || it->second.empty()) continue;
    std::string value = it->second;
    if (std::string(name) == "Drive type") {
      const std::size_t open = value.rfind('(');
      value = value.substr(open + 1, value.size() - open - 2);  // "Fixed (3)" -> "3"
    }
    out[name] = value;
  }
  return out;
}

// Each spec is built into bytes once; our parser reads them from memory and lnkinfo reads them
// from a file, and both results are brought to the same name-to-text form.
TEST(LnkinfoCrossCheck, BothReadersAgreeOnEveryBuilderFile) {
  if (::access(kLnkinfo, X_OK) != 0) {
    GTEST_SKIP() << "lnkinfo is not installed (Debian package liblnk-utils)";
  }
  using namespace testing;
  std::map<std::string, ShellLinkSpec> files;
  files["full-unicode.lnk"] = full_link_spec();
  ShellLinkSpec ansi = full_link_spec();
  ansi.unicode = false;
  // A 0x1C header has no room for the offsets of the Unicode paths, so the Unicode base path has
  // to go along with it.
  ansi.link_info->header_size = 0x1C;
  ansi.link_info->base_path_unicode.reset();
  ansi.relative_path = "..\\a.txt";
  files["full-ansi.lnk"] = ansi;
  LinkInfoSpec removable{
      .volume = VolumeSpec{2, 0xBEEF, "USB"}, .base_path = "E:\\", .suffix = "photos\\cat.jpg"};
  files["removable.lnk"] =
      ShellLinkSpec{.link_info = removable, .working_dir = "E:\\photos", .arguments = "-x"};
  // The serial number has its top bit set, which shows whether both readers treat it as unsigned.
  // The empty label tests that ours leaves the label out.
  LinkInfoSpec no_label{.header_size = 0x24,
                        .volume = VolumeSpec{5, 0x80000001, ""},
                        .base_path = "D:\\setup.exe",
                        .suffix = ""};
  files["cdrom-no-label.lnk"] = ShellLinkSpec{
      .link_info = no_label,
      .unicode = false,
      .name = "Setup",
      .tracker = TrackerSpec{"0123456789abcdef", "00112233-4455-6677-8899-AABBCCDDEEFF",
                             "FFEEDDCC-BBAA-9988-7766-554433221100"}};

  TempRoot root;
  for (const auto& [name, spec] : files) {
    SCOPED_TRACE(name);
    const std::string image = build_shell_link(spec);
    const std::string host = root.host_root() + "/" + name;
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // lnkinfo opens the file.
    std::ofstream(host, std::ios::binary) << image;
    const ShellLinkResult ours = parse_shell_link(image);
    ASSERT_TRUE(ours) << ours.error().display();
    const auto theirs = comparable(lnkinfo_report(host));
    // Without this check a failed lnkinfo run would show up only as a long difference between the
    // maps.
    ASSERT_FALSE(theirs.empty()) << "lnkinfo read nothing";
    EXPECT_EQ(our_report(ours.value()), theirs);
  }
}

}  // namespace
}  // namespace corvantix::forensics
