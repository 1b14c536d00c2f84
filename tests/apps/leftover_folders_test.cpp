// Leftover folders under the four application-data roots of the stand-in drive: the
// names no installed program claims, the age and size thresholds, the confidence, the
// reason's plural and the size walk that never enters a link.
#include "apps/leftover_folders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "apps/apps_fixture.h"
#include "common/fake_ports.h"
#include "core/winpath.h"

#ifndef _WIN32
#include "platform/linux/standin.h"
#endif

namespace corvantix::apps {
namespace {

using platform::RegistryHive;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The fixed present, in Unix seconds, from which the tests count folder ages back.
constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kDay = 86'400;
constexpr std::uint64_t kMiB = 1'048'576;

// The part of a LeftoverFolder that a test can write down beforehand. The path and the id derived
// from it depend on where the temporary root lies, so report() checks those itself.
struct Reported {
  std::string name;
  std::uint64_t size;
  std::string confidence;
  std::string reason;
  // Needed by ElementsAre and by the comparison of whole vectors.
  bool operator==(const Reported&) const = default;
};

// GoogleTest finds this by argument-dependent lookup; without it a failed match would show raw
// bytes instead of the four fields.
void PrintTo(const Reported& r, std::ostream* os) {
  *os << "{" << r.name << ", " << r.size << ", " << r.confidence << ", " << r.reason << "}";
}

class LeftoverFolders : public ::testing::Test {
 protected:
  // The body may use the folder strings declared at the bottom of the class, since members are
  // initialised before it runs. A constructor cannot hold ASSERT, hence EXPECT.
  LeftoverFolders() {
    root_.ctx().env =
        std::make_unique<testing::ExactEnvironment>(std::map<std::string, std::string>{
            {"LOCALAPPDATA", local_}, {"APPDATA", roaming_}, {"ProgramData", program_data_}});
    // With a real clock the limits that lie one day apart, such as 59 against 60 days, could not
    // be tested exactly.
    root_.ctx().clock =
        std::make_unique<testing::FixedClock>(platform::TimePoint(std::chrono::seconds(kNow)));
    // LocalLow is not created here, so a test can make it a real folder, make it a link or leave
    // it absent.
    for (const std::string& folder : {local_, roaming_, program_data_}) {
      EXPECT_TRUE(root_.ctx().fs->create_directories(folder).ok());
    }
  }

  // Registers a program under the current-user test key that stands in for HKLM. An ASSERT that
  // fails in here ends this helper only; the calling test goes on.
  void install(const std::string& subkey, const std::string& name, const std::string& publisher) {
    const std::string key = registry_.test().key("HKLM") + "\\" + subkey;
    const auto& reg = registry_.registry();
    ASSERT_TRUE(reg.create_key(RegistryHive::current_user, key).ok());
    for (const auto& [value, text] : std::map<std::string, std::string>{
             {"DisplayName", name}, {"Publisher", publisher}, {"UninstallString", "x.exe"}}) {
      ASSERT_TRUE(
          reg.set_value(RegistryHive::current_user, key, platform::registry_text_value(value, text))
              .ok());
    }
  }

  // A folder holding one file of `bytes`, last written `age_days` days before now.
  std::string folder(const std::string& root, const std::string& name, std::uint64_t bytes,
                     std::int64_t age_days) {
    const std::string path = winpath::join(root, name);
    EXPECT_TRUE(root_.ctx().fs->create_directories(path).ok());
    EXPECT_TRUE(
        root_.ctx().fs->write_file(winpath::join(path, "data.bin"), std::string(bytes, 'x')).ok());
    // Must come after the file is written, because adding an entry to a folder renews the folder's
    // modification time.
    age(path, age_days);
    return path;
  }
  // Sets both times of the path itself: 90 days gives 1,800,000,000 - 7,776,000 = 1,792,224,000.
  // The file inside is not redated, so the expected ages rest on the folder's own time.
  void age(const std::string& path, std::int64_t days) {
    const platform::FileTime at{std::chrono::seconds(kNow - days * kDay)};
    EXPECT_TRUE(root_.ctx().fs->set_times(path, at, at).ok());
  }

  // Without a minimum age the search uses its default, which the first test pins at 60 days: 60 is
  // reported and 59 is not. The order of the results is kept, so callers can check the sorting
  // too.
  std::vector<Reported> report(std::optional<std::int64_t> min_age) {
    std::vector<Reported> out;
    for (const LeftoverFolder& f :
         find_leftover_folders(root_.ctx(), registry_.registry(), min_age, registry_.roots())) {
      // Checked for each result in each test that calls report(): a leftover has exactly one path,
      // its id comes from that path, and its vendor name is the folder's own name.
      EXPECT_EQ(f.paths.size(), 1u);
      EXPECT_EQ(f.id, leftover_id(f.paths.at(0)));
      EXPECT_EQ(winpath::file_name(f.paths.at(0)), f.vendor_name);
      out.push_back({f.vendor_name, f.total_size_bytes, f.confidence, f.reason});
    }
    return out;
  }

  testing::TempRoot root_;
  testing::AppsRegistry registry_{root_};
  // The three roots are computed from root_, which must therefore be declared before them.
  const std::string local_ = root_.path("Users\\me\\AppData\\Local");
  const std::string roaming_ = root_.path("Users\\me\\AppData\\Roaming");
  const std::string program_data_ = root_.path("ProgramData");
};

// Medium confidence takes both size and age: BigYoung has the 20 MiB but is one day short of 90,
// and AcmePaintPro has the age but only 3 MiB, so both stay low.
TEST_F(LeftoverFolders, ReportsUnclaimedOldBigFoldersLargestFirst) {
  // Claims four spellings: the display name, the publisher and the first word of each. Case and
  // punctuation do not count, which is why "Zeta-Soft" and "ZETA" are claimed, while
  // "AcmePaintPro" equals none of the four and is reported.
  install("Paint", "Acme Paint", "Zeta Soft");
  folder(local_, "BigOld", 20 * kMiB, 90);            // minAge + 30: medium
  folder(roaming_, "BigYoung", 20 * kMiB, 89);        // minAge + 29: low, after the equal size
  folder(local_, "AcmePaintPro", 3 * kMiB, 100);      // only contains a token: reported
  folder(roaming_, "Exact", kMiB, 60);                // exactly 1 MiB, exactly minAge
  folder(local_, "Small", kMiB - 1, 100);             // below 1 MiB
  folder(local_, "Recent", 5 * kMiB, 59);             // younger than minAge
  folder(local_, "Acme Paint", 5 * kMiB, 100);        // the display name
  folder(roaming_, "acme", 5 * kMiB, 100);            // its first word
  folder(program_data_, "Zeta-Soft", 5 * kMiB, 100);  // the publisher
  folder(program_data_, "ZETA", 5 * kMiB, 100);       // the publisher's first word
  // Temp, Microsoft and Google are old and big enough and no installed program claims them; the
  // name alone keeps them out.
  folder(local_, "Temp", 5 * kMiB, 100);
  folder(roaming_, "Microsoft", 5 * kMiB, 100);
  folder(program_data_, "Google", 5 * kMiB, 100);
  folder(program_data_, "!!!", 5 * kMiB, 100);  // nothing left after normalising
  // A file lying directly in a root is no candidate, though it is above the size limit.
  root_.write("Users\\me\\AppData\\Local\\loose.bin", std::string(2 * kMiB, 'x'));
  // LocalLow, beside Local, is the fourth root.
  folder(root_.path("Users\\me\\AppData\\LocalLow"), "LowVendor", 2 * kMiB, 100);

  EXPECT_THAT(report(std::nullopt),
              ElementsAre(Reported{"BigOld", 20 * kMiB, "medium",
                                   "no installed app matches; 90 days since last modified"},
                          Reported{"BigYoung", 20 * kMiB, "low",
                                   "no installed app matches; 89 days since last modified"},
                          Reported{"AcmePaintPro", 3 * kMiB, "low",
                                   "no installed app matches; 100 days since last modified"},
                          Reported{"LowVendor", 2 * kMiB, "low",
                                   "no installed app matches; 100 days since last modified"},
                          Reported{"Exact", kMiB, "low",
                                   "no installed app matches; 60 days since last modified"}));
}

TEST_F(LeftoverFolders, TheReasonCountsDaysWithItsPluralAndANegativeAgeIsZero) {
  folder(local_, "Zero", 3 * kMiB, 0);
  folder(roaming_, "One", 2 * kMiB, 1);
  folder(program_data_, "Two", kMiB, 2);
  // The sizes fall from 3 to 1 MiB so that the expected order does not hang on how ties are
  // settled.
  const std::vector<Reported> expected = {
      {"Zero", 3 * kMiB, "low", "no installed app matches; 0 days since last modified"},
      {"One", 2 * kMiB, "low", "no installed app matches; 1 day since last modified"},
      {"Two", kMiB, "low", "no installed app matches; 2 days since last modified"}};
  EXPECT_EQ(report(0), expected);
  // -5 must behave as 0. The folder aged 0 days is still reported, and the reason texts do not
  // change.
  EXPECT_EQ(report(-5), expected);
  // The minimum is inclusive: 2 days passes a limit of 2, while 0 and 1 drop out.
  EXPECT_THAT(report(2), ElementsAre(expected[2]));
}

TEST_F(LeftoverFolders, MeasuresSubfoldersAndStopsAtTheFolderLimit) {
  const std::string top = folder(local_, "Deep", 10, 100);
  root_.write("Users\\me\\AppData\\Local\\Deep\\a\\b.bin", std::string(20, 'x'));
  root_.write("Users\\me\\AppData\\Local\\Deep\\a\\c\\d.bin", std::string(300, 'x'));
  // 10 bytes at the top, 20 in "a" and 300 in "a\c" add up to 330.
  EXPECT_EQ(measure_folder_size(root_.ctx(), top), 330u);
  EXPECT_EQ(measure_folder_size(root_.ctx(), top, 1), 10u);  // the top folder only
  // A folder that does not exist measures 0 and raises no error.
  EXPECT_EQ(measure_folder_size(root_.ctx(), root_.path("missing")), 0u);
}

TEST(LeftoverId, IsTheFnv1aOfThePathTextInHexWithoutLeadingZeros) {
  // This hash has 15 hex digits, so padding to the full 16 would break the match.
  EXPECT_EQ(leftover_id("C:\\ProgramData\\Vendor0"), "f938b903d1e5946");
  // With no bytes to mix in, FNV-1a returns its 64-bit starting value.
  EXPECT_EQ(leftover_id(""), "cbf29ce484222325");
}

#ifndef _WIN32
TEST_F(LeftoverFolders, LinksAreNeitherReportedNorMeasured) {
  // Lies outside the four roots, so it can reach the report only if a link is followed.
  const std::string target = folder(root_.path("Elsewhere"), "Huge", 20 * kMiB, 100);
  auto host = [&](const std::string& p) {
    return platform::linux_standin::to_host(root_.host_root(), p);
  };
  // A junction inside a leftover adds nothing.
  const std::string with_link = folder(local_, "WithLink", kMiB, 100);
  std::filesystem::create_directory_symlink(host(target), host(with_link + "\\inner"));
  // Creating the link has just renewed the folder's modification time, so it is dated again;
  // otherwise it would not be reported as 100 days old.
  age(with_link, 100);
  // A root entry that is itself a link is not a leftover at all.
  std::filesystem::create_directory_symlink(host(target), host(roaming_ + "\\Linked"));
  // Following the junction would give 21 MiB and, at 100 days, medium confidence. The size of 1
  // MiB and the "low" show that it was not entered.
  EXPECT_THAT(report(std::nullopt),
              ElementsAre(Reported{"WithLink", kMiB, "low",
                                   "no installed app matches; 100 days since last modified"}));
}

TEST_F(LeftoverFolders, LocalLowCountsOnlyAsARealFolder) {
  // The same name, size and age that the first test reports from a real LocalLow, so the empty
  // result is due to the link alone.
  folder(root_.path("Elsewhere"), "LowVendor", 2 * kMiB, 100);
  std::filesystem::create_directory_symlink(
      platform::linux_standin::to_host(root_.host_root(), root_.path("Elsewhere")),
      platform::linux_standin::to_host(root_.host_root(),
                                       root_.path("Users\\me\\AppData\\LocalLow")));
  EXPECT_THAT(report(std::nullopt), IsEmpty());
}
#endif

}  // namespace
}  // namespace corvantix::apps
