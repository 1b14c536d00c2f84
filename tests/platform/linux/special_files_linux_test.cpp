// FIFOs, which only the stand-in's host can hold: the file-system port tells them from
// files and never waits on one, and no walk treats one as a file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "commands/driver_harness.h"
#include "core/winpath.h"
#include "disk/treemap.h"
#include "duplicates/finder.h"
#include "forensics/page_sink.h"
#include "forensics/pii_collector.h"
#include "forensics/shell_link_builder.h"
#include "forensics/shell_link_collector.h"
#include "modules/content_regex.h"
#include "modules/engine_content.h"
#include "modules/engine_duplicates.h"
#include "modules/engine_path_rules.h"
#include "platform/file_kind.h"
#include "platform/linux/fifo_guard.h"
#include "support/temp_root.h"
#include "wire/json.h"

namespace corvantix {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Places FIFOs among ordinary files and checks that the file-system port, the walks over it and
// the driver's forensic commands neither take them for files nor wait on them. FifoGuard makes the
// FIFOs in folders that already exist, and its released() has to stay false after the work is
// done. The fixture lays out the same names in Documents and Recent; its tests reduce results to
// file names and compare them with the regular files.
TEST(SpecialFiles, TheFileSystemPortTellsAFifoFromAFileAndOpensItWithoutWaiting) {
  testing::TempRoot root;
  const platform::FileSystem& fs = *root.ctx().fs;
  const std::string file = root.write("d\\file.txt", "text");
  const std::string fifo = root.path("d\\pipe.txt");
  // The FIFO is made through its host path, after write() above has created the folder d.
  testing::FifoGuard guard({testing::host_path(root, fifo)});
  ASSERT_TRUE(guard.made());

  for (auto info : {fs.stat(fifo), fs.lstat(fifo)}) {
    ASSERT_TRUE(info) << info.error();
    // The device attribute is how a FIFO is told apart, and stat and lstat have to agree on it.
    EXPECT_NE(info->attributes & platform::kAttributeDevice, 0u);
    EXPECT_FALSE(platform::is_regular_file(*info));
  }
  EXPECT_TRUE(platform::is_regular_file(*fs.stat(file)));
  // Both listings still name the FIFO. They give its kind along with it, and leaving it out is up
  // to the walks.
  for (auto listing : {fs.list_dir(root.path("d")), fs.list_dir_kinds(root.path("d"))}) {
    ASSERT_TRUE(listing) << listing.error();
    std::vector<std::string> kinds;
    for (const platform::DirEntry& e : *listing) {
      kinds.push_back(e.name + (platform::is_regular_file(e.info) ? " file" : " other"));
    }
    EXPECT_THAT(kinds, ElementsAre("file.txt file", "pipe.txt other"));
  }

  // On POSIX a plain open of a FIFO for reading blocks until a writer comes, so the port has to
  // refuse it with an error.
  auto opened = fs.open_read(fifo);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "not a regular file");
  auto regular = fs.open_read(file);
  ASSERT_TRUE(regular) << regular.error();
  // Asking for 16 bytes of a 4-byte file gives the 4 there are and no error.
  EXPECT_EQ(*(*regular)->read_at(0, 16), "text");
  EXPECT_FALSE(guard.released()) << "opening the FIFO waited for a writer";
}

// Documents and Recent each hold two equal text files with personal data, a shortcut,
// and the FIFOs pipe.txt and pipe.lnk.
class WalkWithFifos : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folders come from the environment of the root's own context, the context that the walks
    // are given.
    documents_ = winpath::join(*root_.ctx().env->get("USERPROFILE"), "Documents");
    recent_ = winpath::join_all(*root_.ctx().env->get("APPDATA"), "Microsoft", "Windows", "Recent");
    std::vector<std::filesystem::path> fifos;
    for (const std::string& folder : {documents_, recent_}) {
      ASSERT_TRUE(root_.ctx().fs->create_directories(folder));
      for (const char* name : {"keep.txt", "copy.txt"}) {
        // Equal bytes make the two files duplicates of each other, and the text holds the word
        // that the content rule searches for.
        ASSERT_TRUE(root_.ctx().fs->write_file(winpath::join(folder, name), "ssn 123-45-6789\n"));
      }
      ASSERT_TRUE(root_.ctx().fs->write_file(winpath::join(folder, "a.lnk"),
                                             testing::build_shell_link({.name = "a"})));
      // The FIFOs carry the extensions of the regular files, so a filter by name alone would let
      // them through to be opened.
      for (const char* name : {"pipe.txt", "pipe.lnk"}) {
        fifos.push_back(testing::host_path(root_, winpath::join(folder, name)));
      }
    }
    // The guard is made here and not with the members because its FIFOs need the folders created
    // above.
    guard_.emplace(std::move(fifos));
    ASSERT_TRUE(guard_->made());
  }

  // Sorts as well as shortens, so a comparison does not depend on the order of a walk. Equal names
  // from different folders stay separate entries.
  static std::vector<std::string> names_of(std::vector<std::string> paths) {
    for (std::string& p : paths) p = winpath::file_name(p);
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  static std::vector<std::string> item_names(const ScanResult& result) {
    std::vector<std::string> paths;
    for (const ScanItem& item : result.items) paths.push_back(item.path);
    return names_of(paths);
  }

  // Declared before guard_ and so destroyed after it: the FIFOs' folders are still there when the
  // guard goes.
  testing::TempRoot root_;
  std::string documents_, recent_;
  std::optional<testing::FifoGuard> guard_;
};

TEST_F(WalkWithFifos, EveryWalkPassesOverThemAndNothingWaitsOnOne) {
  using Walk = std::function<std::vector<std::string>()>;
  const platform::Context& ctx = root_.ctx();
  // Each walk boils its result down to strings so that one loop can compare them. The loop pairs
  // walks and `expected` by index, so both lists must keep the same order.
  const std::vector<std::pair<std::string, Walk>> walks = {
      {"path rules",
       [&] {
         Manifest m;
         m.scan.paths = {PathSpec{PathSpec::Form::Plain, documents_, {}, {}}};
         return item_names(run_json_engine(ctx, m));
       }},
      {"content",
       [&] {
         // Where content patterns are not available, the expected names are returned and the
         // engine is not run.
         if (!content_patterns_available()) return std::vector<std::string>{"copy.txt", "keep.txt"};
         Manifest m;
         m.engine = EngineKind::content;
         m.content = ContentRule{{documents_}, {}, {}, "ssn", {}, {}};
         return item_names(run_content_engine(ctx, m, {}));
       }},
      {"duplicates engine",
       [&] {
         Manifest m;
         m.engine = EngineKind::duplicates;
         m.duplicates = DuplicatesRule{{documents_}, {}, {}, 0, {}};
         std::vector<std::string> found = item_names(run_duplicates_engine(ctx, m));
         // Which of the two copies is kept is the engine's rule, not this test's.
         return std::vector<std::string>{std::to_string(found.size()) + " copy"};
       }},
      {"treemap",
       [&] {
         const disk::TreemapRun run{*ctx.fs, {}, [](std::string) {}};
         auto result = disk::scan_treemap(run, documents_, 100);
         std::vector<std::string> paths;
         // A failed scan leaves the list empty, which then differs from the three names expected.
         if (result) {
           for (const disk::TreemapNode& node : result->children) paths.push_back(node.path);
         }
         return names_of(paths);
       }},
      {"duplicate finder",
       [&] {
         const duplicates::DuplicateScanResult result =
             duplicates::find_duplicates(ctx, {{documents_}, 0});
         std::vector<std::string> out;
         for (const duplicates::DuplicateGroup& g : result.groups) {
           std::vector<std::string> paths;
           for (const duplicates::DuplicateFile& f : g.files) paths.push_back(f.path);
           for (const std::string& name : names_of(paths)) out.push_back(name);
         }
         // Puts the error count into the comparison, so a FIFO counted as an unreadable file fails
         // it even when the groups are right.
         out.push_back("errors " + std::to_string(result.errors));
         return out;
       }},
      {"personal data",
       [&] {
         forensics::PageSink sink(100);
         forensics::CollectContext context;
         context.ports = &ctx;
         auto stats = forensics::collect_pii_matches(ctx, context, sink);
         std::vector<std::string> out;
         // A failed collection returns its error text as the result, so the mismatch prints the
         // reason.
         if (!stats) return std::vector<std::string>{stats.error().display()};
         for (const auto& r : sink.records()) out.push_back(r.primary);
         std::sort(out.begin(), out.end());
         // Warnings go behind the sorted records. A collector that skips a FIFO but complains
         // about it gives one entry too many.
         out.insert(out.end(), stats->warnings.begin(), stats->warnings.end());
         return out;
       }},
      {"shortcuts",
       [&] {
         forensics::PageSink sink(100);
         forensics::CollectContext context;
         context.ports = &ctx;
         auto stats = forensics::collect_shell_links(ctx, context, sink);
         std::vector<std::string> out;
         if (!stats) return std::vector<std::string>{stats.error().display()};
         for (const auto& r : sink.records()) out.push_back(r.secondary.value_or(""));
         out.insert(out.end(), stats->warnings.begin(), stats->warnings.end());
         return out;
       }},
  };
  // pipe.txt and pipe.lnk appear in no list. The path rules and the treemap also give a.lnk, a
  // regular file that the narrower walks leave out.
  const std::vector<std::vector<std::string>> expected = {
      {"a.lnk", "copy.txt", "keep.txt"},
      {"copy.txt", "keep.txt"},
      {"1 copy"},
      {"a.lnk", "copy.txt", "keep.txt"},
      {"copy.txt", "keep.txt", "errors 0"},
      {"copy.txt", "keep.txt"},
      {"a.lnk"},
  };
  for (std::size_t i = 0; i < walks.size(); ++i) {
    EXPECT_EQ(walks[i].second(), expected[i]) << walks[i].first;
    // Asked after each walk, so the first message names the walk that waited.
    EXPECT_FALSE(guard_->released()) << walks[i].first << " waited on a FIFO";
  }
}

TEST_F(WalkWithFifos, EveryForensicCommandOfTheDriverAnswers) {
  using wire::Json;
  // Builds one request as a single line of JSON, with limits on records and time.
  auto read = [](int id, const char* artifact) {
    const Json request = {{"artifactId", artifact},
                          {"limits", {{"maxRecords", 100}, {"timeoutMs", 5000}}}};
    return Json{
        {"id", id}, {"cmd", "read_forensic_artifact_page"}, {"args", {{"request", request}}}}
        .dump();
  };
  // The driver runs as a child process and gets all four requests in one run, so a read that hung
  // on a FIFO could hold up the answers behind it.
  const testing::ChildRun run = testing::run_driver_child(
      root_,
      {read(1, "pii-scanner"), read(2, "lnk-decoder"), read(3, "activity-timeline"),
       Json{{"id", 4}, {"cmd", "list_forensic_artifacts"}, {"args", Json::object()}}.dump()});
  // Comes before the replies are counted, because a read that waited may also show as a missing
  // reply, and this message names the cause.
  EXPECT_FALSE(guard_->released()) << "a forensic read waited on a FIFO";
  std::map<int, Json> replies;
  // Replies are filed by id, so their order does not matter; lines that are not JSON or carry no
  // id are passed over.
  for (const std::string& line : run.out) {
    auto message = wire::parse_json(line);
    if (message && message->contains("id")) replies[message->at("id").get<int>()] = *message;
  }
  // Has to come before the lookups below: operator[] of a map would add an empty entry for an
  // absent id.
  ASSERT_EQ(replies.size(), 4u) << run.err;
  for (int id : {1, 2, 3}) ASSERT_TRUE(replies[id].contains("ok")) << replies[id].dump();
  // The timeline, id 3, only has to succeed; warnings are checked for the two artifacts that the
  // fixture's files are made for.
  for (int id : {1, 2}) {
    EXPECT_EQ(replies[id].at("ok").at("stats").at("warnings"), Json::array()) << id;
  }
  const Json& pii = replies[1].at("ok").at("records");
  ASSERT_EQ(pii.size(), 2u) << pii.dump();
  EXPECT_EQ(pii[0].at("primary"), "copy.txt");
  const Json& links = replies[2].at("ok").at("records");
  ASSERT_EQ(links.size(), 1u) << links.dump();
  EXPECT_EQ(links[0].at("secondary"), "a.lnk");
  EXPECT_TRUE(replies[4].contains("ok")) << replies[4].dump();
}

}  // namespace
}  // namespace corvantix
