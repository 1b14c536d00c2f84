// The Recycle Bin stand-in: an item moves into its drive's "$Recycle.Bin\<user id>" with
// an index record beside it, from which it can be put back by hand.
#include "platform/recycle_bin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "cleanup/audit_log.h"
#include "cleanup/removal.h"
#include "common/fake_ports.h"
#include "core/winpath.h"
#include "support/temp_root.h"
#include "wire/json.h"

namespace corvantix::platform {
namespace {

// Recycles files and folders under a temporary root and inspects what is left on the emulated C:
// drive: the item under a "$R" name and a JSON record under the matching "$I" name. The tests
// write through the root, recycle through the port, then list the bin folder by prefix and parse
// the record. The last test enters through cleanup::recycle_path, so the removal result and the
// audit log are checked too. Each test makes its own TempRoot, so the bin starts out empty and
// entries can simply be counted.
std::string bin_folder() { return "C:\\$Recycle.Bin\\" + std::to_string(::getuid()); }

// The names in the bin folder that begin with `prefix` ("$R" or "$I").
std::vector<std::string> names_in_bin(const Context& ctx, std::string_view prefix) {
  std::vector<std::string> out;
  auto entries = ctx.fs->list_dir(bin_folder());
  // A listing that fails gives an empty list, so a missing bin folder and a bin without such names
  // look alike to the caller.
  if (!entries) return out;
  for (const auto& e : *entries) {
    if (e.name.rfind(prefix, 0) == 0) out.push_back(e.name);
  }
  return out;
}

TEST(RecycleBinStandIn, AnItemMovesIntoTheBinWithItsIndexRecordAndCanBePutBack) {
  testing::TempRoot root;
  // The fixed clock goes in before the bin is made and used, because deletedAt is compared to the
  // millisecond below.
  root.ctx().clock = std::make_unique<testing::FixedClock>(testing::sample_instant(500000000));
  const std::string file = root.write("junk\\old.log", "twelve bytes");
  auto bin = make_recycle_bin(root.ctx());

  ASSERT_TRUE(bin->recycle(file));
  EXPECT_FALSE(root.ctx().fs->exists(file));

  const auto items = names_in_bin(root.ctx(), "$R");
  const auto records = names_in_bin(root.ctx(), "$I");
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(records.size(), 1u);
  // The names differ in their two-character prefix; the shared rest is what pairs an item with its
  // record.
  EXPECT_EQ(items[0].substr(2), records[0].substr(2));
  EXPECT_EQ(winpath::extension(items[0]), "log");
  auto text = root.ctx().fs->read_file(winpath::join(bin_folder(), records[0]));
  ASSERT_TRUE(text);
  auto record = wire::parse_json(*text);
  ASSERT_TRUE(record) << *text;
  EXPECT_EQ(record->at("originalPath"), file);
  EXPECT_EQ(record->at("size"), 12);
  EXPECT_EQ(record->at("deletedAt"), "2024-03-05T07:08:09.500Z");

  // Putting it back by hand: the record says where it came from.
  ASSERT_TRUE(root.ctx().fs->rename(winpath::join(bin_folder(), items[0]),
                                    record->at("originalPath").get<std::string>()));
  EXPECT_EQ(root.ctx().fs->read_file(file).value(), "twelve bytes");
}

TEST(RecycleBinStandIn, AFolderMovesWholeAndItsRecordCountsItsFiles) {
  testing::TempRoot root;
  root.write("module\\manifest.json", "{}");
  root.write("module\\sub\\data.bin", "1234");
  auto bin = make_recycle_bin(root.ctx());
  ASSERT_TRUE(bin->recycle(root.path("module")));
  EXPECT_FALSE(root.ctx().fs->exists(root.path("module")));
  const auto items = names_in_bin(root.ctx(), "$R");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(root.ctx().fs->exists(winpath::join_all(bin_folder(), items[0], "sub\\data.bin")));
  auto record = wire::parse_json(
      root.ctx()
          .fs->read_file(winpath::join(bin_folder(), names_in_bin(root.ctx(), "$I")[0]))
          .value());
  ASSERT_TRUE(record);
  // The size of a folder is the sum over its tree: 2 bytes of "{}" and 4 of "1234".
  EXPECT_EQ(record->at("size"), 6);
}

TEST(RecycleBinStandIn, WhatCannotGoThereIsAnErrorAndLeavesNoRecord) {
  testing::TempRoot root;
  auto bin = make_recycle_bin(root.ctx());
  struct Case {
    std::string path, error_start;
  };
  // A missing file, a drive without a bin and a path without a drive. Errors are matched by their
  // beginning, since the first goes on with a reason after the colon.
  const Case cases[] = {
      {root.path("missing.txt"), "cannot read " + root.path("missing.txt") + ": "},
      {"Z:\\tmp\\x", "drive Z: has no Recycle Bin"},
      {"relative\\x", "no Recycle Bin for relative\\x"},
  };
  for (const Case& c : cases) {
    Status moved = bin->recycle(c.path);
    ASSERT_FALSE(moved) << c.path;
    EXPECT_EQ(moved.error().rfind(c.error_start, 0), 0u) << moved.error();
  }
  // The three refusals share one root, so a single listing shows that none of them left a record.
  EXPECT_TRUE(names_in_bin(root.ctx(), "$I").empty());
}

// The whole way of a found file on the stand-in: checked, recycled, audited.
TEST(RecycleBinStandIn, RecyclePathPutsAFoundFileIntoTheBin) {
  testing::TempRoot root;
  // LocalAppData is pinned below the temporary root, so a lookup of it stays in the test's own
  // tree.
  root.ctx().folders = std::make_unique<testing::FixedFolders>(
      std::map<KnownFolder, std::string>{{KnownFolder::LocalAppData, root.path("Local")}});
  const std::string file = root.write("cache\\thumb.db", "0123456789");
  auto bin = make_recycle_bin(root.ctx());
  const cleanup::DeleteResult result =
      cleanup::recycle_path({root.ctx(), *bin, cleanup::system_process_locks()}, file);
  EXPECT_EQ(result, (cleanup::DeleteResult{file, true, std::nullopt, 10}));
  EXPECT_EQ(names_in_bin(root.ctx(), "$R").size(), 1u);
  const auto entries = cleanup::read_audit_log(root.ctx());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].action, "recycle");
  EXPECT_EQ(entries[0].target, file);
  EXPECT_EQ(entries[0].bytes, 10u);
}

}  // namespace
}  // namespace corvantix::platform
