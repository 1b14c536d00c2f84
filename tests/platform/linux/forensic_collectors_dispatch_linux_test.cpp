// The registry and file collectors through the command driver on a seeded stand-in: the
// autorun and USB keys imported at their real places, a Recent folder, a VLC file with
// media files of set times and a Prefetch folder. An ordinary driver and one that
// carries the stand-in's elevation mark; every read leaves its audit line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "commands/driver_harness.h"
#include "core/winpath.h"
#include "forensics/forensic_audit.h"
#include "forensics/rebased_registry.h"
#include "forensics/shell_link_builder.h"
#include "platform/registry.h"
#include "support/test_paths.h"
#include "wire/json.h"

namespace corvantix {
namespace {

using ::testing::ElementsAre;
using wire::Json;

// Seeds a temporary root, runs the command driver over it as a child process and checks the JSON
// it prints. The test and the child share just the root's files, so the seeding has to be complete
// before run() starts the child. read() builds a request line, run() feeds the lines in and sorts
// the replies by id, and ids() reduces a reply to its record ids, whose order the tests check. The
// audit log is counted before and after a run to tie its growth to the number of requests.
class ForensicCollectorsDispatch : public ::testing::Test {
 protected:
  // A failed ASSERT here ends the set-up, and gtest then leaves out the test body, so no test runs
  // on a half-seeded root.
  void SetUp() override {
    auto registry = platform::linux_standin::make_registry(root_.host_root());
    for (const char* fixture : {"forensic_autoruns.reg", "forensic_usb.reg"}) {
      ASSERT_TRUE(
          registry->import_reg(testing::at_real_places(testing::registry_fixture(fixture))).ok());
    }
    const auto& fs = *root_.ctx().fs;
    const std::string roaming = *root_.ctx().folders->path(platform::KnownFolder::RoamingAppData);
    recent_ = winpath::join_all(roaming, "Microsoft", "Windows", "Recent");
    ASSERT_TRUE(fs.create_directories(recent_).ok());
    ASSERT_TRUE(fs.write_file(recent_ + "\\notes.lnk",
                              testing::build_shell_link(
                                  {.write = testing::filetime_of(1'650'000'000), .name = "notes"}))
                    .ok());
    // The two times lie on either side of the shortcut's 1,650,000,000, so the timeline has to
    // interleave its sources: song, shortcut, clip.
    for (auto [path, at] : {std::pair{kClip, 1'600'000'000}, std::pair{kSong, 1'700'000'000}}) {
      ASSERT_TRUE(fs.create_directories(winpath::parent(path)).ok());
      ASSERT_TRUE(fs.write_file(path, "media").ok());
      const platform::FileTime t{std::chrono::seconds(at)};
      // Set after the write, because writing would move the modification time to now.
      ASSERT_TRUE(fs.set_times(path, t, t).ok());
    }
    ASSERT_TRUE(fs.create_directories(winpath::join(roaming, "vlc")).ok());
    // The two lists are matched by position: clip.mkv gets 1500 and song.mp3 gets 0.
    ASSERT_TRUE(fs.write_file(winpath::join_all(roaming, "vlc", "vlc-qt-interface.ini"),
                              "[RecentsMRL]\nlist=file:///C:/Media/clip.mkv, "
                              "file:///C:/Media/song.mp3\ntimes=1500, 0\n")
                    .ok());
    ASSERT_TRUE(fs.create_directories("C:\\Windows\\Prefetch").ok());
    ASSERT_TRUE(fs.write_file("C:\\Windows\\Prefetch\\NOTEPAD.EXE-0a1b2c3d.pf", "pf").ok());
    const platform::FileTime ran{std::chrono::seconds(1'690'000'000)};
    ASSERT_TRUE(fs.set_times("C:\\Windows\\Prefetch\\NOTEPAD.EXE-0a1b2c3d.pf", ran, ran).ok());
  }

  // With no scope given, the request has no query member at all. dump() without an indent writes a
  // single line, which the line-by-line input needs.
  static std::string read(int id, const std::string& artifact, const std::string& scope = "") {
    Json request = {{"artifactId", artifact}};
    if (!scope.empty()) request["query"] = {{"scope", {{"kind", "named"}, {"id", scope}}}};
    return Json{
        {"id", id}, {"cmd", "read_forensic_artifact_page"}, {"args", {{"request", request}}}}
        .dump();
  }

  // The replies by id of one driver run, elevated or not.
  std::map<int, Json> run(const std::vector<std::string>& requests, bool elevated) {
    std::string input;
    for (const std::string& r : requests) input += r + "\n";
    platform::ProcessSpec spec;
    spec.program = testing::build_root_program("corvantix-dispatch");
    spec.stdin_data = input;
    spec.env = {{"CORVANTIX_WINROOT", root_.host_root()},
                {"CORVANTIX_STANDIN_ELEVATED", elevated ? "1" : ""}};
    auto out = root_.ctx().processes->run(spec);
    // ASSERT works only in functions that return void, so a failed start is recorded here and an
    // empty map is returned below; ids() then reports the missing reply as well.
    EXPECT_TRUE(out.ok()) << (out ? "" : out.error());
    std::map<int, Json> replies;
    if (!out) return replies;
    EXPECT_EQ(out->exit_code, 0) << out->err;
    std::string_view rest = out->out;
    // Takes the output line by line. Lines that do not parse or carry no id are passed over, and a
    // repeated id keeps the last reply.
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      auto message = wire::parse_json(rest.substr(0, end));
      if (message && message->contains("id")) replies[message->at("id").get<int>()] = *message;
      // A last line without a newline ends the loop here: npos + 1 would wrap to 0, and nothing
      // would ever be removed from the rest.
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    return replies;
  }

  static std::vector<std::string> ids(const Json& reply) {
    std::vector<std::string> out;
    // An error reply is reported in full and gives an empty list, where at("ok") would throw and
    // hide what the driver said.
    if (!reply.contains("ok")) {
      ADD_FAILURE() << reply.dump();
      return out;
    }
    for (const Json& r : reply.at("ok").at("records")) out.push_back(r.at("recordId"));
    return out;
  }

  // A log that cannot be read counts as zero lines, so the count can be taken before the first
  // audited read has created it.
  std::size_t audit_lines() {
    auto text = root_.ctx().fs->read_file(forensics::forensic_audit_path(root_.ctx()));
    return text ? static_cast<std::size_t>(std::count(text->begin(), text->end(), '\n')) : 0;
  }

  static constexpr const char* kClip = "C:\\Media\\clip.mkv";
  static constexpr const char* kSong = "C:\\Media\\song.mp3";
  testing::TempRoot root_;
  std::string recent_;
};

// Start of a record id, made of kind, hive and key; the value's name follows the last colon.
constexpr const char* kUserRun = "autorun:HKCU:Software\\Microsoft\\Windows\\CurrentVersion\\Run:";

TEST_F(ForensicCollectorsDispatch, AnOrdinaryDriverReadsEachCollector) {
  // The checks compare against this count, so lines already in the log do not matter.
  const std::size_t before = audit_lines();
  std::map<int, Json> replies = run({read(1, "autoruns-inventory"), read(2, "usb-history"),
                                     read(3, "usb-history", "include-generic"),
                                     read(4, "media-players"), read(5, "activity-timeline")},
                                    false);

  EXPECT_EQ(ids(replies[1]).size(), 8u);
  EXPECT_EQ(ids(replies[1]).front(), std::string(kUserRun) + "Blank");
  const Json& autoruns = replies[1].at("ok").at("stats");
  EXPECT_EQ(autoruns.at("scannedSources"), 8);
  // Without elevation, keys are left out and the reply has to say so, one warning for each. The
  // elevated run below expects an empty list.
  EXPECT_EQ(autoruns.at("warnings").size(), 4u);
  for (const Json& w : autoruns.at("warnings")) {
    EXPECT_TRUE(w.get<std::string>().starts_with("skipped Software\\")) << w;
  }

  // The ids come in ascending order by character: CdRom, Disk, Plain, and under the same Disk key
  // the serial starting with 7 before the one starting with A.
  EXPECT_THAT(ids(replies[2]),
              ElementsAre("usb:USBSTOR:CdRom&Ven_Old&Prod_Drive:7&1G2b3c&0",
                          "usb:USBSTOR:Disk&Ven_Acme_Co&Prod_Fast_Stick&Rev_1.00:7&1a2b3c&0",
                          "usb:USBSTOR:Disk&Ven_Acme_Co&Prod_Fast_Stick&Rev_1.00:AA0011223344&0",
                          "usb:USBSTOR:Plain:SERIAL0001"));
  // The wider scope keeps the four records above and adds one from the USB key, which sorts last.
  EXPECT_EQ(ids(replies[3]).size(), 5u);
  EXPECT_EQ(ids(replies[3]).back(), "usb:USB:VID_046D&PID_C52B:5&2f3a&0&1");
  EXPECT_EQ(replies[3].at("ok").at("stats").at("scannedSources"), 2);

  EXPECT_THAT(ids(replies[4]),
              ElementsAre(std::string("VLC::") + kClip, std::string("VLC::") + kSong));
  const Json& clip = replies[4].at("ok").at("records")[0];
  // This is 1,600,000,000 seconds after 1970, the time SetUp gave clip.mkv; the VLC file itself
  // holds no date.
  EXPECT_EQ(clip.at("timelineTs"), "2020-09-13T12:26:40Z");
  // The field is fetched by position, so the order of the fields is checked along with the value.
  EXPECT_EQ(clip.at("fields")[3].at("key"), "playedMs");
  EXPECT_EQ(clip.at("fields")[3].at("value").at("value"), 1500);

  // The newest comes first: 1,700,000,000, then 1,650,000,000, then 1,600,000,000. The media reply
  // above lists clip before song, so the timeline does its own ordering.
  EXPECT_THAT(ids(replies[5]),
              ElementsAre(std::string("VLC::") + kSong, "lnk:" + recent_ + "\\notes.lnk",
                          std::string("VLC::") + kClip));
  EXPECT_EQ(replies[5].at("ok").at("stats").at("scannedSources"), 4);
  // Five requests leave five lines.
  EXPECT_EQ(audit_lines(), before + 5);
}

TEST_F(ForensicCollectorsDispatch, AnElevatedDriverReadsTheMachineKeysAndPrefetch) {
  const std::size_t before = audit_lines();
  std::map<int, Json> replies =
      run({read(1, "autoruns-inventory"), read(2, "executed-programs")}, true);
  std::vector<std::string> machine;
  // Keeps the machine hive's records alone, since the user's are covered by the ordinary run.
  for (const std::string& id : ids(replies[1])) {
    if (id.starts_with("autorun:HKLM:")) machine.push_back(id);
  }
  EXPECT_THAT(
      machine,
      ElementsAre("autorun:HKLM:Software\\Microsoft\\Windows\\CurrentVersion\\Run:Web",
                  "autorun:HKLM:Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon:Shell",
                  "autorun:HKLM:Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon:"
                  "Userinit"));
  // Searching the whole reply as text also covers ids, warnings and fields that no other check
  // looks at.
  EXPECT_EQ(replies[1].dump().find("correct horse"), std::string::npos);
  EXPECT_EQ(replies[1].at("ok").at("stats").at("warnings"), Json::array());
  // The id is the file name without its extension and with the hash in upper case: 0a1b2c3d
  // becomes 0A1B2C3D.
  EXPECT_THAT(ids(replies[2]), ElementsAre("prefetch:NOTEPAD.EXE-0A1B2C3D"));
  // The file holds nothing but "pf", so this time is the file's own, 1,690,000,000 seconds after
  // 1970.
  EXPECT_EQ(replies[2].at("ok").at("records")[0].at("timelineTs"), "2023-07-22T04:26:40Z");
  EXPECT_EQ(audit_lines(), before + 2);
}

// Without the mark the Prefetch read goes to the elevated worker, which the stand-in
// starts as a marked child over the same root.
TEST_F(ForensicCollectorsDispatch, AnOrdinaryDriverReadsPrefetchThroughTheWorker) {
  std::map<int, Json> replies = run({read(1, "executed-programs")}, false);
  EXPECT_THAT(ids(replies[1]), ElementsAre("prefetch:NOTEPAD.EXE-0A1B2C3D")) << replies[1].dump();
}

}  // namespace
}  // namespace corvantix
