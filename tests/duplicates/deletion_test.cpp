// Removal of picked duplicates: every target checked again against what the scan saw,
// network paths refused before anything touches them, the path-safety check, then the
// Recycle Bin through recycle_path with its audit line.
#include "duplicates/deletion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cleanup/cleanup_fixture.h"
#include "duplicates/finder.h"
#include "support/fake_volumes.h"
#include "wire/json.h"
#ifndef _WIN32
#include <unistd.h>

#include "platform/recycle_bin.h"
#endif

namespace corvantix::duplicates {
namespace {

using ::testing::ElementsAre;
using ::testing::SizeIs;

// Runs delete_duplicates on real files below a temporary root and checks its deleted, refused and
// error lists, the bytes freed, the audit lines and what is left on disk. A test writes files,
// describes them with as_scanned(), and gets the scan's groups from scanned() or a real
// find_duplicates run; targets and groups then go in together with ports(). Tampering with a
// target or its file between those steps provokes each refusal. The last test covers the JSON
// forms of a target.
class DuplicateDeletion : public ::testing::Test {
 protected:
  // The fake volumes have to be in place before the first question about a drive, since a later
  // replacement would not change an answer already kept.
  DuplicateDeletion() : bin_(root_.ctx(), root_.path("holding")) {
    // N: is a network drive wherever the tests ask (the answers are kept per process).
    root_.ctx().volumes = std::make_unique<testing::FakeVolumes>(
        std::map<char, testing::FakeDrive>{{'C', {}}, {'N', {platform::DriveType::remote}}});
  }

  cleanup::RemovalPorts ports() { return {root_.ctx(), bin_, locks_}; }

  // A target as the scan would have reported the file.
  DeleteTarget as_scanned(const std::string& path) {
    // lstat describes a link itself instead of the file behind it.
    auto info = root_.ctx().fs->lstat(path);
    // EXPECT_TRUE records the failure but goes on, so the next line must return before the empty
    // result is read.
    EXPECT_TRUE(info) << path;
    if (!info) return {path};
    return {path, info->size, unix_seconds(info->modified)};
  }

  // The scan's groups for targets that are all copies of `content`: one group of them
  // and a copy of its own that is not a target and stays.
  std::vector<DuplicateGroup> scanned(const std::vector<DeleteTarget>& targets,
                                      const std::string& content) {
    // The extra copy keeps the group from being picked whole; without it the targets would be
    // refused because one copy must stay, and the checks under test would not show.
    DuplicateGroup group;
    const DeleteTarget kept = as_scanned(root_.write("kept\\copy.bin", content));
    group.files.push_back({kept.path, kept.expected_size, kept.expected_modified, {}, false, {}});
    for (const DeleteTarget& t : targets) {
      // Each entry repeats the target's own expected size and time, even when a test has altered
      // them, so group and target agree and the file on disk is what differs.
      group.files.push_back({t.path, t.expected_size, t.expected_modified, {}, false, {}});
    }
    // The digest lets the deletion notice changed bytes even where size and time still match.
    group.digest = platform::sha256_of(*root_.ctx().hashing, content);
    return {group};
  }

  // (action, target, ok) of each audit line.
  std::vector<std::string> audit() {
    std::vector<std::string> out;
    for (const std::string& line : root_.audit_lines()) {
      auto v = wire::parse_json(line);
      // A line that is not JSON is left out, so it shows up as a missing element in the caller's
      // comparison.
      if (!v) continue;
      out.push_back(v->at("action").get<std::string>() + " " + v->at("target").get<std::string>() +
                    " " + (v->at("ok").get<bool>() ? "ok" : "failed"));
    }
    return out;
  }

  // bin_ is built from root_'s context, so root_ has to be declared first.
  testing::CleanupRoot root_;
  testing::RecordingBin bin_;
  testing::InProcessLocks locks_;
};

TEST_F(DuplicateDeletion, EveryTargetEndsInOneListAfterItsChecks) {
  const std::string deleted = root_.write("a.bin", "12345");
  const std::string untimed = root_.write("b.bin", "12345");
  const std::string resized = root_.write("c.bin", "12345");
  const std::string retimed = root_.write("d.bin", "12345");
  const std::string folder = root_.path("folder");
  ASSERT_TRUE(root_.ctx().fs->create_directories(folder));
  const std::string cloud = root_.write("OneDrive\\e.bin", "12345");

  // One second later than the real time is enough for a refusal.
  DeleteTarget later = as_scanned(retimed);
  later.expected_modified = *later.expected_modified + 1;
  DeleteTarget smaller = as_scanned(resized);
  smaller.expected_size = 4;
  // The first file is listed twice to show what a repeated target does. The folder carries its
  // true time, so its kind is what refuses it. Both network paths name missing files: a refusal
  // instead of a stat error shows that they are turned down before the disk is asked.
  std::vector<DeleteTarget> targets = {
      as_scanned(deleted),
      as_scanned(deleted),
      {untimed, 5, std::nullopt},
      smaller,
      later,
      {folder, 0, as_scanned(folder).expected_modified},
      {"\\\\server\\share\\missing.bin", 1, 1},
      {"N:\\share\\missing.bin", 1, 1},
      as_scanned(cloud),
  };
  // Refusals come in the order of the targets. A target without an expected time is refused as
  // modified, so an unknown time does not pass as a match.
  std::vector<RefusedTarget> refused = {
      {untimed, "file modified since scan"},
      {resized, "file size changed since scan"},
      {retimed, "file modified since scan"},
      {folder, "not a regular file"},
      {"\\\\server\\share\\missing.bin", "refused: UNC / network path"},
      {"N:\\share\\missing.bin", "refused: UNC / network path"},
      {cloud, "refused: cloud-synced (OneDrive)"},
  };
  const std::string linked = root_.write("f.bin", "12345");
  const std::string link = root_.path("link.bin");
  std::error_code ec;
  std::filesystem::create_symlink(root_.native(linked), root_.native(link), ec);
  if (!ec) {  // Wine makes no symbolic links
    // The target carries the size and time of the file behind the link, which would fit if the
    // link were followed; the refusal therefore comes from the link itself.
    DeleteTarget through_link = as_scanned(linked);
    through_link.path = link;
    targets.push_back(through_link);
    refused.push_back({link, "not a regular file"});
  }

  const DeleteReport report = delete_duplicates(ports(), scanned(targets, "12345"), targets);
  EXPECT_THAT(report.deleted, ElementsAre(deleted));
  EXPECT_EQ(report.refused, refused);
  // The second mention of the first file finds it already gone: an error, not a refusal, and its 5
  // bytes are counted once.
  ASSERT_THAT(report.errors, SizeIs(1));
  EXPECT_EQ(report.errors[0].path, deleted);
#ifdef _WIN32
  // Windows words its messages in the system's language, so just the prefix and the code are
  // compared; "not found" is 2 on both systems.
  EXPECT_TRUE(report.errors[0].reason.starts_with("stat failed: ")) << report.errors[0].reason;
  EXPECT_TRUE(report.errors[0].reason.ends_with(" (os error 2)")) << report.errors[0].reason;
#else
  EXPECT_EQ(report.errors[0].reason, "stat failed: No such file or directory (os error 2)");
#endif
  EXPECT_EQ(report.bytes_freed, 5u);
  EXPECT_THAT(bin_.handed(), SizeIs(1));
  // Neither the refused targets nor the failed stat leave an audit line; the one line belongs to
  // the file handed to the bin.
  EXPECT_THAT(audit(), ElementsAre("recycle " + deleted + " ok"));
  for (const std::string& kept : {untimed, resized, retimed, cloud, linked}) {
    EXPECT_TRUE(root_.ctx().fs->exists(kept)) << kept;
  }
}

TEST_F(DuplicateDeletion, NoRemovalLeavesAGroupOfTheLastScanWithoutAnUnchangedCopy) {
  // The content holds the group's name, so the four folders form four separate groups.
  for (const char* group : {"all", "retimed", "kept", "rewritten"}) {
    for (const char* copy : {"1.bin", "2.bin"}) {
      root_.write(std::string(group) + "\\" + copy, std::string(group) + " content");
    }
  }
  root_.write("all\\3.bin", "all content");
  const DuplicateScanResult scan = find_duplicates(
      root_.ctx(),
      {{root_.path("all"), root_.path("retimed"), root_.path("kept"), root_.path("rewritten")}, 1});
  ASSERT_THAT(scan.groups, SizeIs(4));

  // The copy that stays in "retimed" is touched, and "rewritten\1.bin" gets other bytes
  // of the same size with its old last-write time.
  const platform::FileSystem& fs = *root_.ctx().fs;
  const std::string retimed_kept = root_.path("retimed\\2.bin");
  const platform::FileTime later = fs.stat(retimed_kept)->modified + std::chrono::seconds(5);
  ASSERT_TRUE(fs.set_times(retimed_kept, later, later));
  const std::string rewritten = root_.path("rewritten\\1.bin");
  // The target is taken before the rewrite. Both texts have 17 bytes and the old time is put back
  // afterwards, because writing changes it; that leaves the content check alone to notice.
  const DeleteTarget rewritten_target = as_scanned(rewritten);
  const platform::FileTime was = fs.stat(rewritten)->modified;
  ASSERT_TRUE(fs.write_file(rewritten, "REWRITTEN content"));
  ASSERT_TRUE(fs.set_times(rewritten, was, was));
  // Same bytes as the "all" group, but written after the scan, so no group lists it.
  const std::string unscanned = root_.write("new.bin", "all content");

  // "all" is picked completely, "retimed" leaves a copy that has changed, and "kept" leaves an
  // unchanged one, which makes it the one group that may lose a file.
  const std::vector<DeleteTarget> targets = {
      as_scanned(root_.path("all\\1.bin")),
      as_scanned(root_.path("all\\2.bin")),
      as_scanned(root_.path("all\\3.bin")),
      as_scanned(root_.path("retimed\\1.bin")),
      as_scanned(root_.path("kept\\1.bin")),
      rewritten_target,
      as_scanned(unscanned),
  };
  const DeleteReport report = delete_duplicates(ports(), scan.groups, targets);
  EXPECT_THAT(report.deleted, ElementsAre(root_.path("kept\\1.bin")));
  const std::string every = "refused: every copy of its duplicate group was picked; one must stay";
  // When every copy is picked, all three are refused; the code does not choose a survivor itself.
  EXPECT_EQ(report.refused,
            (std::vector<RefusedTarget>{
                {root_.path("all\\1.bin"), every},
                {root_.path("all\\2.bin"), every},
                {root_.path("all\\3.bin"), every},
                {root_.path("retimed\\1.bin"),
                 "refused: no copy of its duplicate group that stays is unchanged since scan"},
                {rewritten, "file content changed since scan"},
                {unscanned, "refused: not a copy found by the last duplicate scan"},
            }));
  EXPECT_THAT(report.errors, SizeIs(0));
  EXPECT_THAT(audit(), ElementsAre("recycle " + root_.path("kept\\1.bin") + " ok"));
  for (const char* left : {"all\\1.bin", "all\\2.bin", "all\\3.bin", "retimed\\1.bin",
                           "rewritten\\1.bin", "kept\\2.bin"}) {
    EXPECT_TRUE(fs.exists(root_.path(left))) << left;
  }
}

TEST_F(DuplicateDeletion, AFailedMoveIsAnErrorWithTheBinsText) {
  const std::string file = root_.write("a.bin", "12345");
  // The third argument makes this bin fail each move with that text, which must reach the report
  // unchanged.
  testing::RecordingBin refusing(root_.ctx(), root_.path("holding"),
                                 "PerformOperations failed: nope");
  const std::vector<DeleteTarget> targets = {as_scanned(file)};
  const DeleteReport report =
      delete_duplicates({root_.ctx(), refusing, locks_}, scanned(targets, "12345"), targets);
  EXPECT_EQ(report.errors, (std::vector<RefusedTarget>{{file, "PerformOperations failed: nope"}}));
  EXPECT_EQ(report.bytes_freed, 0u);
  // A move that was tried and failed is audited, unlike a refusal, and frees no bytes.
  EXPECT_THAT(audit(), ElementsAre("recycle " + file + " failed"));
}

#ifndef _WIN32
TEST_F(DuplicateDeletion, TheStandInRecycleBinHoldsTheRecycledFile) {
  const std::string file = root_.write("a.bin", "the content");
  const std::unique_ptr<platform::RecycleBin> bin = platform::make_recycle_bin(root_.ctx());
  const std::vector<DeleteTarget> targets = {as_scanned(file)};
  const DeleteReport report =
      delete_duplicates({root_.ctx(), *bin, locks_}, scanned(targets, "the content"), targets);
  EXPECT_THAT(report.deleted, ElementsAre(file));
  EXPECT_EQ(report.bytes_freed, 11u);
  EXPECT_FALSE(root_.ctx().fs->exists(file));
  const std::string folder = "C:\\$Recycle.Bin\\" + std::to_string(::getuid());
  auto entries = root_.ctx().fs->list_dir(folder);
  ASSERT_TRUE(entries) << entries.error();
  std::vector<std::string> contents;
  for (const platform::DirEntry& e : *entries) {
    // As in the Windows bin, "$R" names hold the content; other entries are passed over.
    if (e.name.starts_with("$R"))
      contents.push_back(*root_.ctx().fs->read_file(folder + "\\" + e.name));
  }
  EXPECT_THAT(contents, ElementsAre("the content"));
}
#endif

// The time may be absent, null or negative (before 1970), and unknown keys are ignored.
TEST(DuplicateDeletionTargets, DecodeFromAnObjectOrAnArrayOfThree) {
  struct Case {
    const char* json;
    DeleteTarget target;
  } cases[] = {
      {R"({"path":"C:\\a","expectedSize":5})", {"C:\\a", 5, std::nullopt}},
      {R"({"path":"C:\\a","expectedSize":5,"expectedModified":-3,"x":1})", {"C:\\a", 5, -3}},
      {R"(["C:\\a",5,null])", {"C:\\a", 5, std::nullopt}},
  };
  for (const Case& c : cases) {
    auto decoded = wire::decode_text<DeleteTarget>(c.json);
    ASSERT_TRUE(decoded) << c.json << ": " << decoded.error();
    EXPECT_EQ(*decoded, c.target) << c.json;
  }
  // Refused are a missing size, a missing path, a negative size, a time one above the largest
  // signed 64-bit value, and an array without its third element, where null would have to be
  // written out.
  for (const char* refused :
       {R"({"path":"C:\\a"})", R"({"expectedSize":5})", R"({"path":"C:\\a","expectedSize":-1})",
        R"({"path":"C:\\a","expectedSize":5,"expectedModified":9223372036854775808})",
        R"(["C:\\a",5])"}) {
    EXPECT_FALSE(wire::decode_text<DeleteTarget>(refused)) << refused;
  }
}

}  // namespace
}  // namespace corvantix::duplicates
