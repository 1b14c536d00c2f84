// The seven housekeeping commands through the command driver over a seeded stand-in
// drive: Windows' tools are missing there (no wsl, diskpart or tasklist; PowerShell is
// the recorded fake), the work that needs rights goes through the stand-in's elevated
// worker, and a profile deletion leaves its audit line.
#include <gtest/gtest.h>

#include <filesystem>

#include "cleanup/audit_log.h"
#include "commands/driver_harness.h"
#include "core/text.h"
#include "core/winpath.h"
#include "platform/known_folders.h"
#include "platform/registry.h"
#include "support/fake_powershell.h"
#include "wire/json.h"
#include "wire/reader.h"

namespace corvantix {
namespace {

using wire::Json;

class HousekeepingDispatch : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test builds paths on an empty
  // local folder or runs without the fake PowerShell in place.
  void SetUp() override {
    local_ = root_.ctx().folders->path(platform::KnownFolder::LocalAppData).value_or("");
    ASSERT_FALSE(local_.empty());
    ASSERT_TRUE(powershell_.installed());
  }

  // Replies come as their jobs end, so they are sorted by id: with ids 1 to n, request k is at
  // out[k - 1]. Messages without an id are skipped. The size check here does not stop the test, so
  // callers assert the size again before indexing.
  std::vector<Json> replies(const std::vector<std::string>& requests) {
    testing::ChildRun child = testing::run_driver_child(root_, requests);
    EXPECT_EQ(child.exit_code, 0) << child.err;
    std::vector<Json> out;
    for (const std::string& line : child.out) {
      auto message = wire::parse_json(line);
      if (message && message->contains("id")) out.push_back(*message);
    }
    std::sort(out.begin(), out.end(),
              [](const Json& a, const Json& b) { return a["id"].get<int>() < b["id"].get<int>(); });
    EXPECT_EQ(out.size(), requests.size()) << child.err;
    return out;
  }
  // Writes a file of exactly the given number of bytes, creating its folders first, and returns
  // the path so that it can go straight into a request.
  std::string disk(const std::string& path, std::uint64_t size) {
    EXPECT_TRUE(root_.ctx().fs->create_directories(winpath::parent(path)));
    EXPECT_TRUE(root_.ctx().fs->write_file(path, std::string(size, 'v')));
    return path;
  }
  // Built as a Json object rather than a raw string, so the backslashes of the Windows path are
  // escaped by dump().
  static std::string compact_request(int id, const std::string& path) {
    Json request = {{"id", id}, {"cmd", "compact_disk_image"}, {"args", {{"id", path}}}};
    return request.dump();
  }
  std::vector<Json> audit() {
    std::vector<Json> out;
    // A log that does not exist reads as no lines. The piece after the last newline is empty and
    // skipped, while a damaged line makes the parse throw and fails the test.
    auto text = root_.ctx().fs->read_file(cleanup::audit_log_path(root_.ctx()));
    for (const std::string& line : split_collect(text.value_or(""), '\n')) {
      if (!line.empty()) out.push_back(Json::parse(line));
    }
    return out;
  }

  // Declared before powershell_, which is constructed from it: members are initialized in the
  // order of their declaration.
  testing::TempRoot root_;
  testing::FakePowerShell powershell_{root_};
  std::string local_;
};

TEST_F(HousekeepingDispatch, AllSevenCommandsAnswerOnASeededDrive) {
  // The listing should name this disk by its package folder up to the underscore, "Acme.Linux".
  // The second disk lies outside the places the listing searches and serves only as a .vhd for the
  // compaction.
  const std::string wsl_disk =
      disk(local_ + "\\Packages\\Acme.Linux_x1y2z3\\LocalState\\ext4.vhdx", 4096);
  const std::string old_disk = disk(root_.path("Hyper-V\\old.vhd"), 2048);
  for (const char* folder : {"de-DE\\a.mui", "fr-FR\\b.mui"}) {
    disk("C:\\Windows\\System32\\" + std::string(folder), 100);
  }
  // Written from the test process before the child starts. The preferred language de-DE is what
  // makes its folder active and leaves fr-FR idle.
  auto registry = platform::linux_standin::make_registry(root_.host_root());
  ASSERT_TRUE(registry->create_key(platform::RegistryHive::current_user, "Control Panel\\Desktop"));
  ASSERT_TRUE(
      registry->set_value(platform::RegistryHive::current_user, "Control Panel\\Desktop",
                          platform::registry_multi_text_value("PreferredUILanguages", {"de-DE"})));
  // All answers are set before the driver runs. A "#stderr" line supplies the error text and
  // "#exit" the exit code; other text is plain output.
  powershell_.answer_when(
      "profiles", "$_.LocalPath } | ForEach-Object",
      R"({"userName":"ann","path":"C:\\Users\\ann","sizeBytes":0,)"
      R"("lastUse":null,"daysSinceUse":999,"isSpecial":false,"isLoaded":false})");
  powershell_.answer_when("delete", "Remove-CimInstance", "#stderr profile not found\n#exit 1");
  powershell_.answer_when("optimize", "Optimize-VHD",
                          "#stderr Optimize-VHD is not recognized\n#exit 1");
  powershell_.answer_when("language", "Get-WindowsCapability",
                          "REMOVED:Language.Basic~~~fr-FR~0.0.1.0\n#exit 0");

  // Eight requests for seven commands, since compaction is asked for twice. They share one child
  // and may overlap. The removal is only a recorded answer that deletes no folder, so the language
  // listing finds both folders whichever job runs first.
  const std::vector<Json> out = replies({
      R"({"id":1,"cmd":"list_old_profiles"})",
      R"({"id":2,"cmd":"delete_old_profile","args":{"path":"C:\\Users\\nobody"}})",
      R"({"id":3,"cmd":"extract_spotlight","args":{"target":"C:\\Spotlight"}})",
      R"({"id":4,"cmd":"language_files_list"})",
      R"({"id":5,"cmd":"language_files_remove","args":{"code":" fr-FR "}})",
      R"({"id":6,"cmd":"list_disk_images"})",
      compact_request(7, old_disk),
      compact_request(8, wsl_disk),
  });
  ASSERT_EQ(out.size(), 8u);
  EXPECT_EQ(out[0]["ok"], Json::parse(R"([{"userName":"ann","path":"C:\\Users\\ann","sizeBytes":0,)"
                                      R"("lastUse":null,"daysSinceUse":999,"isSpecial":false,)"
                                      R"("isLoaded":false}])"));
  // A failed deletion passes on the script's error text with its newline, unlike the compaction
  // message below, where the text is trimmed before being joined.
  EXPECT_EQ(out[1]["err"], "profile not found\n") << out[1].dump();
  EXPECT_EQ(out[2]["err"], "Spotlight assets folder not found") << out[2].dump();
  // The refused extraction must not leave an empty target folder behind.
  EXPECT_FALSE(root_.ctx().fs->exists("C:\\Spotlight"));

  const Json& languages = out[3]["ok"];
  ASSERT_EQ(languages["entries"].size(), 2u) << languages.dump();
  EXPECT_EQ(languages["entries"][0]["code"], "de-DE");
  EXPECT_EQ(languages["entries"][0]["active"], true);
  EXPECT_EQ(languages["activeCodes"], Json::parse(R"(["de-DE"])"));
  // Each folder holds one file of 100 bytes; only fr-FR counts as idle, so the sum is 100 and not
  // 200.
  EXPECT_EQ(languages["idleBytes"], 100);
  // The removal went through the stand-in's elevated worker.
  EXPECT_EQ(out[4]["ok"], Json::parse(R"({"code":"fr-FR","ok":true,)"
                                      R"("message":"REMOVED:Language.Basic~~~fr-FR~0.0.1.0"})"));

  const Json& images = out[5]["ok"];
  ASSERT_EQ(images.size(), 1u) << images.dump();
  EXPECT_EQ(images[0]["displayName"], "WSL - Acme.Linux");
  EXPECT_EQ(images[0]["sizeBytes"], 4096);
  EXPECT_EQ(images[0]["running"], false);

  // A refused compaction is still an "ok" reply: the failure is in the inner "ok" and the message,
  // and both sizes equal the file's 2048 bytes.
  EXPECT_EQ(out[6]["ok"], Json({{"id", old_disk},
                                {"ok", false},
                                {"beforeBytes", 2048},
                                {"afterBytes", 2048},
                                {"message", "Only .vhdx images are supported"}}));
  // No wsl, no PowerShell 7, Optimize-VHD failing and no diskpart on the stand-in drive.
  const Json& compacted = out[7]["ok"];
  EXPECT_EQ(compacted["ok"], false);
  EXPECT_EQ(compacted["beforeBytes"], 4096);
  EXPECT_EQ(compacted["afterBytes"], 4096);
  const std::string message = compacted["message"].get<std::string>();
  // Only the start is compared, because the text after "diskpart: " is whatever the failed start
  // reports.
  EXPECT_TRUE(
      message.starts_with("Optimize-VHD failed AND diskpart fallback failed.\n\n"
                          "Optimize-VHD is not recognized; diskpart: "))
      << message;

  const std::vector<Json> lines = audit();
  // Of the eight requests only the profile deletion writes to the audit log; the language removal
  // and the failed compactions leave no line.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["action"], "profile-delete");
  EXPECT_EQ(lines[0]["target"], "C:\\Users\\nobody");
  EXPECT_EQ(lines[0]["bytes"], 0);
  EXPECT_EQ(lines[0]["ok"], false);
  EXPECT_EQ(lines[0]["error"], "profile not found\n");
}

TEST_F(HousekeepingDispatch, ASuccessfulProfileDeletionAnswersNullAndAuditsIt) {
  powershell_.answer_when("delete", "Remove-CimInstance", "#exit 0");
  const std::vector<Json> out =
      replies({R"({"id":1,"cmd":"delete_old_profile","args":{"path":"C:\\Users\\gone"}})",
               R"({"id":2,"cmd":"delete_old_profile","args":{}})"});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], Json::parse(R"({"id":1,"ok":null})"));
  // A request without a path is answered with an error and leaves no audit line, so the log below
  // holds only the first deletion.
  EXPECT_TRUE(out[1].contains("err")) << out[1].dump();
  const std::vector<Json> lines = audit();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["ok"], true);
  EXPECT_TRUE(lines[0]["error"].is_null());
  // The path reaches the script through this environment variable.
  EXPECT_EQ(powershell_.calls().at(0)["env"]["CORVANTIX_PROFILE_PATH"], "C:\\Users\\gone");
}

}  // namespace
}  // namespace corvantix
