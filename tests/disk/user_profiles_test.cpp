// Old user profiles: the listing's JSON as PowerShell writes it (one object, an array,
// nothing), and the deletion through a fake PowerShell, which records the environment
// the script gets the path in.
#include "disk/user_profiles.h"

#include <gtest/gtest.h>

#include "support/fake_powershell.h"
#include "wire/json.h"
#include "wire/writer.h"

namespace corvantix::disk {
namespace {

// Listing and removal are tested apart. For the listing, literal JSON goes through
// parse_user_profiles, and the script is checked as text without being run. For the removal, a
// fixture puts a fake PowerShell in place, and the tests look at what it was handed or how its
// failure is passed on. The last test goes without the fake, to see what both calls answer when
// PowerShell cannot be started. The JSON constants keep the key order of the encoder, because one
// of them is also the expected output.
const std::string kAnn =
    R"({"userName":"ann","path":"C:\\Users\\ann","sizeBytes":0,"lastUse":"2026-11-02 09:15:00",)"
    R"("daysSinceUse":44,"isSpecial":false,"isLoaded":false})";
// No last use is written as a null under a key that is present; leaving the key out makes the
// element invalid.
const std::string kNeverUsed =
    R"({"userName":"old","path":"C:\\Users\\old","sizeBytes":0,"lastUse":null,)"
    R"("daysSinceUse":999,"isSpecial":false,"isLoaded":false})";
// Special and loaded, yet expected in the parsed list: the parser does not filter on these flags,
// and it is the removal script that refuses such profiles.
const std::string kSystem =
    R"({"userName":"systemprofile","path":"C:\\Windows\\system32\\config\\systemprofile",)"
    R"("sizeBytes":0,"lastUse":"2026-12-16 08:00:00","daysSinceUse":0,"isSpecial":true,)"
    R"("isLoaded":true})";

TEST(UserProfileListing, ReadsOneObjectOrAnArrayAndSkipsElementsThatDoNotFit) {
  // In the mixed array x lacks isLoaded, y has its size as a string, z lacks lastUse, w gives
  // userName twice, and 7 is no object. They stand after ann, and all but the 7 before old, so
  // finding old shows that reading goes on past a bad element.
  const struct {
    const char* rule;
    std::string output;
    std::vector<std::string> users;
  } cases[] = {
      {"nothing printed", "", {}},
      {"one profile is a single object", kAnn, {"ann"}},
      {"an array in Windows' order",
       "[" + kSystem + "," + kAnn + "," + kNeverUsed + "]",
       {"systemprofile", "ann", "old"}},
      {"a missing key, a wrong kind, an absent lastUse, a repeated key are skipped",
       "[" + kAnn +
           R"(,{"userName":"x","path":"C:\\Users\\x","sizeBytes":0,"lastUse":null,)"
           R"("daysSinceUse":1,"isSpecial":false},)"
           R"({"userName":"y","path":"C:\\Users\\y","sizeBytes":"0","lastUse":null,)"
           R"("daysSinceUse":1,"isSpecial":false,"isLoaded":false},)"
           R"({"userName":"z","path":"C:\\Users\\z","sizeBytes":0,)"
           R"("daysSinceUse":1,"isSpecial":false,"isLoaded":false},)"
           R"({"userName":"w","userName":"v","path":"C:\\Users\\w","sizeBytes":0,)"
           R"("lastUse":null,"daysSinceUse":1,"isSpecial":false,"isLoaded":false},)" +
           kNeverUsed + ",7]",
       {"ann", "old"}},
      {"an unknown key is skipped with its value",
       R"({"userName":"u","path":"C:\\Users\\u","sizeBytes":0,"lastUse":null,"extra":{"a":[1]},)"
       R"("daysSinceUse":999,"isSpecial":false,"isLoaded":false})",
       {"u"}},
      {"not JSON", "Get-CimInstance : Access denied", {}},
      {"another value", "42", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    std::vector<std::string> users;
    for (const UserProfile& p : parse_user_profiles(c.output)) users.push_back(p.user_name);
    EXPECT_EQ(users, c.users);
  }
  const std::vector<UserProfile> never = parse_user_profiles(kNeverUsed);
  ASSERT_EQ(never.size(), 1u);
  EXPECT_EQ(never[0].last_use, std::nullopt);
  EXPECT_EQ(never[0].days_since_use, 999);
  // The record goes back to the page with its keys in the same order.
  EXPECT_EQ(wire::encode(never[0]), kNeverUsed);
}

TEST(UserProfileListing, TheScriptRoundsHalfDaysToEvenAndWritesUtf8) {
  const std::string script = user_profiles_script();
  EXPECT_NE(script.find("[MidpointRounding]::ToEven"), std::string::npos);
  // The encoding must be set before anything is queried and printed. A missing encoding line fails
  // here too, because npos is the largest value.
  EXPECT_LT(script.find("[Console]::OutputEncoding = [System.Text.Encoding]::UTF8"),
            script.find("Get-CimInstance"));
  EXPECT_NE(script.find("ConvertTo-Json -Compress -Depth 3"), std::string::npos);
}

class ProfileRemoval : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so no removal is tried without the fake in
    // place.
    if (!powershell_.installed()) GTEST_SKIP() << "it would replace the system's own PowerShell";
  }
  testing::TempRoot root_;
  // Declared after root_, because it is built from it and must be destroyed first.
  testing::FakePowerShell powershell_{root_};
};

TEST_F(ProfileRemoval, ThePathReachesTheScriptOnlyAsAnEnvironmentValueByteForByte) {
  // Holds what PowerShell would interpret in script text: a plain and a typographic quote, a
  // subexpression, a backtick escape and a variable. Any quoting or expansion on the way would
  // change the bytes compared below.
  const std::string path = "C:\\Users\\O'Brien \xE2\x80\x99$(Remove-Item C:\\x) `n $env:TEMP";
  powershell_.answer("a", "#exit 0");

  EXPECT_TRUE(remove_user_profile(root_.ctx(), path));

  const std::vector<wire::Json> calls = powershell_.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["env"]["CORVANTIX_PROFILE_PATH"], path);
  const std::string script = powershell_.scripts().at(0);
  EXPECT_EQ(script.find("O'Brien"), std::string::npos);
  // The -eq operator compares the whole path, ignoring case, and gives no meaning to wildcard
  // characters.
  EXPECT_NE(script.find("$_.LocalPath -eq $wanted"), std::string::npos);
}

TEST_F(ProfileRemoval, TheScriptRefusesSpecialLoadedAndOwnProfilesBeforeRemovingAnything) {
  const std::string script = remove_user_profile_script();
  // This is the first occurrence, so the refusals found below stand ahead of any removal in the
  // script.
  const std::size_t removal = script.find("Remove-CimInstance");
  ASSERT_NE(removal, std::string::npos);
  std::size_t previous = 0;
  for (const char* refusal :
       {"'profile not found'", "'refused: special profile'", "'refused: profile is loaded'",
        "\"refused: current user's profile\""}) {
    const std::size_t at = script.find(refusal);
    ASSERT_NE(at, std::string::npos) << refusal;
    // Each position must lie beyond the one before, which fixes the order of the checks as well as
    // their presence.
    EXPECT_GT(at, previous) << refusal;
    EXPECT_LT(at, removal) << refusal;
    previous = at;
  }
  // The script takes the current user's security identifier, which does not depend on the
  // account's name.
  EXPECT_NE(script.find("WindowsIdentity]::GetCurrent().User.Value"), std::string::npos);
}

TEST_F(ProfileRemoval, AFailedRunIsItsStandardErrorUntrimmed) {
  powershell_.answer("a", "#stderr profile not found\n#exit 1");
  const Status removed = remove_user_profile(root_.ctx(), "C:\\Users\\nobody");
  ASSERT_FALSE(removed);
  // The line break belongs to the searched text: a trimmed error would not contain it.
  EXPECT_NE(removed.error().find("profile not found\n"), std::string::npos) << removed.error();
}

TEST(ProfileRemovalWithoutPowerShell, FailsWithTheStartError) {
#ifdef _WIN32
  GTEST_SKIP() << "the real Windows PowerShell may be there";
#endif
  testing::TempRoot root;
  const Status removed = remove_user_profile(root.ctx(), "C:\\Users\\nobody");
  ASSERT_FALSE(removed);
  // Only a non-empty text is required, as the wording of a start error may vary by system.
  EXPECT_FALSE(removed.error().empty());
  // The listing has no error to give: the same failure that removal reports turns into an empty
  // list.
  EXPECT_EQ(list_user_profiles(root.ctx()), std::vector<UserProfile>{});
}

}  // namespace
}  // namespace corvantix::disk
