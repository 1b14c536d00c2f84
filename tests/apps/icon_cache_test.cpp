// Program icons as PNG data URLs: the icon-location grammar, the disk cache's key and
// file, the memory cache that keeps both outcomes, the two stderr lines, and locations
// that are never touched.
#include "apps/icon_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "apps/icon_location.h"
#include "common/fake_ports.h"
#include "core/png_encode.h"
#include "core/winpath.h"
#include "support/forwarding_file_system.h"
#include "support/temp_root.h"
#include "support/test_paths.h"

namespace corvantix::apps {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A comma splits off an index only when a whole signed 32-bit number follows it, with white space
// allowed around it; otherwise the comma stays in the path and the index is 0. In quoted text only
// the part between the quotes is parsed, so "a.exe",5 gives 0 while "a.exe,1" gives 1. A space
// followed by a dash or slash starts a switch, which ends the path together with any index behind
// it.
TEST(IconLocation, SplitsPathAndIndexAsWritten) {
  struct Case {
    const char* label;
    const char* text;
    // The two limits are not symmetric: 2147483648 is one too large and stays in the path, while
    // -2147483648 still fits. Its expected value is written as -2147483647 - 1 because the literal
    // 2147483648 does not fit an int.
    IconLocation expected;
  } cases[] = {
      {"a plain path", "C:\\a\\app.exe", {"C:\\a\\app.exe", 0}},
      {"trimmed, a negative index", "  C:\\a\\app.exe,-3  ", {"C:\\a\\app.exe", -3}},
      {"white space around the index", "C:\\a\\app.dll, 2 ", {"C:\\a\\app.dll", 2}},
      {"a plus sign", "C:\\a\\app.dll,+7", {"C:\\a\\app.dll", 7}},
      {"two signs are no number", "C:\\a\\app.dll,+-7", {"C:\\a\\app.dll,+-7", 0}},
      {"outside 32 bits", "C:\\a\\app.dll,2147483648", {"C:\\a\\app.dll,2147483648", 0}},
      {"the smallest index", "C:\\a\\app.dll,-2147483648", {"C:\\a\\app.dll", -2147483647 - 1}},
      {"nothing after the comma", "C:\\a\\app.dll,", {"C:\\a\\app.dll,", 0}},
      {"a comma in a folder name", "C:\\a,b\\file.ico", {"C:\\a,b\\file.ico", 0}},
      {"a comma as the first character", ",5", {",5", 0}},
      {"quoted: what follows the quote is ignored",
       "\"C:\\Program Files\\A\\a.exe\",5",
       {"C:\\Program Files\\A\\a.exe", 0}},
      {"quoted without a closing quote",
       "\"C:\\Program Files\\A\\a.exe",
       {"C:\\Program Files\\A\\a.exe", 0}},
      {"quoted with an index inside", "\"C:\\A\\a.exe,1\"", {"C:\\A\\a.exe", 1}},
      {"a switch with a dash",
       "C:\\Program Files\\A\\a.exe --flag,2",
       {"C:\\Program Files\\A\\a.exe", 0}},
      {"a switch with a slash after spaces",
       "C:\\Program Files\\A\\a.exe   /S",
       {"C:\\Program Files\\A\\a.exe", 0}},
      {"spaces without a switch", "C:\\My App\\tool.exe,1", {"C:\\My App\\tool.exe", 1}},
      {"empty", "", {"", 0}},
      {"blank", "   ", {"", 0}},
  };
  for (const Case& c : cases) {
    const IconLocation got = split_icon_location(c.text);
    EXPECT_EQ(got.path, c.expected.path) << c.label;
    EXPECT_EQ(got.index, c.expected.index) << c.label;
  }
}

TEST(IconLocation, ExpandsVariablesOfTheFoundPath) {
  testing::TempRoot root;
  // The value contains a space, which must not be taken for the start of a switch or cut the path
  // short.
  root.ctx().env = std::make_unique<testing::ExactEnvironment>(
      std::map<std::string, std::string>{{"ICONS", "C:\\Shared Icons"}});
  EXPECT_EQ(parse_icon_location(root.ctx(), "%ICONS%\\x.ico,1"),
            (IconLocation{"C:\\Shared Icons\\x.ico", 1}));
  EXPECT_EQ(parse_icon_location(root.ctx(), "  "), (IconLocation{"", 0}));
}

// The fixed result pins the exact text that is hashed. If the lower-casing, the order of the parts
// or their form changes, the key changes too, and files already in a cache folder are no longer
// found. The path includes a letter outside ASCII, so its treatment is pinned as well.
TEST(IconCacheKey, HashesTheLowerCasePathSizeTimeAndIndex) {
  testing::TempRoot root;
  EXPECT_EQ(icon_cache_key(*root.ctx().hashing, "C:\\Program Files\\Ä\\App.exe", 1700000000, -1),
            "2e74e0082d659b40");
}

// Two pixels, one of them with alpha; counts its calls.
class FakeExtractor final : public platform::IconExtractor {
 public:
  std::optional<platform::IconBitmap> extract(const std::string& path,
                                              std::int32_t index) const override {
    ++calls;
    last_index = index;
    // The pixels are in blue, green, red, alpha order. The length 8 has to be given because the
    // fourth byte is zero: without it the string would end after three bytes.
    return platform::IconBitmap{2, 1, std::string("\x01\x02\x03\x00\x04\x05\x06\x80", 8)};
  }
  mutable std::atomic<int> calls = 0;
  mutable std::atomic<int> last_index = 0;
};

// Records the paths that stat and read_file are asked for.
class AskedFileSystem final : public testing::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  // The path is noted before the call is forwarded, so a failed stat is recorded too. Operations
  // other than stat and read_file pass through without a record.
  Result<platform::FileInfo> stat(const std::string& p) const override {
    asked.push_back(p);
    return ForwardingFileSystem::stat(p);
  }
  Result<std::string> read_file(const std::string& p) const override {
    asked.push_back(p);
    return ForwardingFileSystem::read_file(p);
  }
  mutable std::vector<std::string> asked;
};

class IconCache : public ::testing::Test {
 protected:
  IconCache() {
    root_.ctx().folders =
        std::make_unique<testing::FixedFolders>(std::map<platform::KnownFolder, std::string>{
            {platform::KnownFolder::LocalAppData, root_.path("Local")}});
  }
  std::optional<std::string> icon(const std::string& location) {
    return app_icon_for(root_.ctx(), extractor_, cache_, location);
  }
  // Builds the name that the cache is expected to use, from the file's write time in whole
  // seconds. The program has to exist at this moment, so a test calls this before it removes the
  // file.
  std::string cache_file(const std::string& path, std::int32_t index) {
    auto info = root_.ctx().fs->stat(path);
    EXPECT_TRUE(info.ok()) << path;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(info->modified.time_since_epoch()).count();
    return root_.path("Local\\Corvantix\\icon-cache\\" +
                      icon_cache_key(*root_.ctx().hashing, path, seconds, index) + ".png");
  }
  // The PNG of the fake's pixels: red and blue swapped, alpha kept.
  static std::string expected_png() {
    // The first pixel goes from 01 02 03 00 to 03 02 01 00 and the second from 04 05 06 80 to 06
    // 05 04 80. A transparent pixel keeps its colour bytes.
    return encode_png_rgba(2, 1, std::string("\x03\x02\x01\x00\x06\x05\x04\x80", 8)).value();
  }

  testing::TempRoot root_;
  FakeExtractor extractor_;
  IconMemoryCache cache_;
};

TEST_F(IconCache, AnswersADataUrlWritesTheSameBytesAndAnswersFromMemoryAfterwards) {
  const std::string exe = root_.write("App\\app.exe", "MZ");
  const std::optional<std::string> first = icon(exe + ",-2");
  EXPECT_EQ(first, png_data_url(expected_png()));
  EXPECT_THAT(first.value_or(""), StartsWith("data:image/png;base64,"));
  EXPECT_EQ(extractor_.last_index.load(), -2);
  // The name has to be worked out now, as it depends on a stat of the program that is removed a
  // few lines below.
  const std::string file = cache_file(exe, -2);
  EXPECT_EQ(root_.ctx().fs->read_file(file).value_or(""), expected_png());

  // Neither the program nor the cache file is read again for the trimmed text.
  ASSERT_TRUE(root_.ctx().fs->remove_file(file).ok());
  ASSERT_TRUE(root_.ctx().fs->remove_file(exe).ok());
  // Two leading spaces and a trailing tab are trimmed away, so the text equals the first one,
  // index included, and finds its entry in memory.
  EXPECT_EQ(icon("  " + exe + ",-2\t"), first);
  EXPECT_EQ(extractor_.calls.load(), 1);
}

TEST_F(IconCache, AnExistingCacheFileIsServedAsItIs) {
  const std::string exe = root_.write("App\\app.exe", "MZ");
  const std::string file = cache_file(exe, 0);
  ASSERT_TRUE(root_.ctx().fs->create_directories(winpath::parent(file)).ok());
  // The content is deliberately no PNG: the answer carries these bytes unchanged, which proves
  // that they came from the file and were neither decoded nor replaced.
  ASSERT_TRUE(root_.ctx().fs->write_file(file, "not a png").ok());
  EXPECT_EQ(icon(exe), png_data_url("not a png"));
  EXPECT_EQ(extractor_.calls.load(), 0);
}

TEST_F(IconCache, NoIconIsRememberedEvenAfterTheFileAppears) {
  const std::string exe = root_.path("Later\\app.exe");
  EXPECT_EQ(icon(exe), std::nullopt);
  root_.write("Later\\app.exe", "MZ");
  EXPECT_EQ(icon(exe), std::nullopt);
  // The extractor was not reached in either call: the first found no file, and the second was
  // answered by the remembered "no icon".
  EXPECT_EQ(extractor_.calls.load(), 0);
  IconMemoryCache fresh;  // the next process
  EXPECT_EQ(app_icon_for(root_.ctx(), extractor_, fresh, exe), png_data_url(expected_png()));
}

TEST_F(IconCache, FoldersBlanksAndRemoteFormsAnswerNullUntouched) {
  // The wrapper takes over the real file system and is then put in its place. The reference stays
  // valid because moving a unique_ptr does not move the object it owns.
  auto fs = std::make_unique<AskedFileSystem>(std::move(root_.ctx().fs));
  AskedFileSystem& asked = *fs;
  root_.ctx().fs = std::move(fs);
  root_.ctx().env = std::make_unique<testing::ExactEnvironment>(
      std::map<std::string, std::string>{{"SHARE", "\\\\host\\share"}});
  ASSERT_TRUE(asked.create_directories(root_.path("Folder")).ok());
  EXPECT_EQ(icon(root_.path("Folder")), std::nullopt);
  EXPECT_EQ(icon("   "), std::nullopt);
  // Asking about a local folder may well stat it, so the record is emptied here and covers only
  // the locations below.
  asked.asked.clear();
  // The forms include shares with either slash, device and NT prefixes, a relative path and a
  // drive-relative one. %SHARE% looks harmless until it is expanded, so the check has to come
  // after the expansion; likewise the quoted share has to be unquoted first.
  for (const char* remote :
       {"\\\\host\\share\\x.exe,0", "//host/share/x.ico", "\\\\?\\C:\\x.ico",
        "\"\\\\host\\share\\y.exe\"", "%SHARE%\\z.exe", "\\??\\UNC\\host\\share\\x.ico",
        "\\??\\C:\\x.ico", "\\Device\\Mup\\host\\x.ico", "icons\\x.ico,0", "C:x.ico"}) {
    EXPECT_EQ(icon(remote), std::nullopt) << remote;
  }
  // A null answer alone would not be enough: a stat of \\host\share already makes the system
  // contact that host.
  EXPECT_THAT(asked.asked, ::testing::IsEmpty());
  EXPECT_EQ(extractor_.calls.load(), 0);
}

TEST_F(IconCache, AnUnwritableCacheStillAnswersWithOneStderrLine) {
  struct Case {
    const char* label;
    const char* blocker;  // a file or folder that stands in the way
    bool folder;
    const char* line;
  } cases[] = {
      {"the data folder is a file", "Local\\Corvantix", false,
       "[corvantix] icon-cache mkdir failed: "},
      {"the cache file is a folder", "", true, "[corvantix] icon-cache write failed: "},
  };
  // Each case gets its own root, so the obstacle of one case cannot disturb the next.
  for (const Case& c : cases) {
    testing::TempRoot root;
    root.ctx().folders =
        std::make_unique<testing::FixedFolders>(std::map<platform::KnownFolder, std::string>{
            {platform::KnownFolder::LocalAppData, root.path("Local")}});
    const std::string exe = root.write("App\\app.exe", "MZ");
    // A folder under the exact name of the cache file lets the mkdir succeed and the write fail.
    // That name depends on the program's write time, so the program is written first.
    if (c.folder) {
      auto info = root.ctx().fs->stat(exe);
      const auto seconds =
          std::chrono::duration_cast<std::chrono::seconds>(info->modified.time_since_epoch())
              .count();
      ASSERT_TRUE(root.ctx()
                      .fs
                      ->create_directories(
                          root.path("Local\\Corvantix\\icon-cache\\" +
                                    icon_cache_key(*root.ctx().hashing, exe, seconds, 0) + ".png"))
                      .ok());
    } else {
      // A plain file where the Corvantix folder belongs makes it impossible to create icon-cache
      // below it.
      root.write(c.blocker, "in the way");
    }
    IconMemoryCache cache;
    ::testing::internal::CaptureStderr();
    const std::optional<std::string> answer = app_icon_for(root.ctx(), extractor_, cache, exe);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, png_data_url(expected_png())) << c.label;
    EXPECT_THAT(err, StartsWith(c.line)) << c.label;
    // One newline means one message: a failed mkdir must not be followed by a second line about
    // the write.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.label << ": " << err;
  }
}

TEST(PngEncoder, AnIndependentReaderGetsTheSameRgbaAcrossStoredBlocks) {
#ifdef _WIN32
  GTEST_SKIP() << "the reader is a Python script of the Linux host";
#else
  // 200 x 100 pixels: 80,100 bytes of rows, two stored blocks.
  std::string rgba;
  // A row has 200 x 4 = 800 bytes, so i / 800 is the row number. It makes all 100 rows start with
  // a different byte (row 1 starts with 5601 & 0xFF = 225); without it the rows would repeat after
  // every eight, and a mix-up of rows could go unseen.
  for (int i = 0; i < 200 * 100 * 4; ++i) rgba += static_cast<char>((i * 7 + i / 800) & 0xFF);
  // Each row is preceded by one filter byte, hence 100 x 801 = 80,100. A stored block holds at
  // most 65,535 bytes, so the data has to be split.
  const std::optional<std::string> png = encode_png_rgba(200, 100, rgba);
  ASSERT_TRUE(png.has_value());
  testing::TempRoot root;
  const std::string file = root.host_root() + "/out.png";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the reader opens it.
  std::ofstream(file, std::ios::binary) << *png;
  const std::string command =
      "python3 '" + testing::fixtures_dir() + "/icons/png_rgba.py' '" + file + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[65536];
  // The output is read to its end before pclose, so the script cannot block on a full pipe while
  // pclose waits for it.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << out;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  // The byte is taken as unsigned, since a negative char would give a negative index into kHex
  // after the shift.
  for (unsigned char b : rgba) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  EXPECT_EQ(out, "200 100 " + hex + "\n");

  // A picture without width is refused, and so is one whose data does not match its size: 2 x 1
  // pixels need 8 bytes and "short" has 5.
  EXPECT_EQ(encode_png_rgba(0, 1, ""), std::nullopt);
  EXPECT_EQ(encode_png_rgba(2, 1, "short"), std::nullopt);
#endif
}

}  // namespace
}  // namespace corvantix::apps
