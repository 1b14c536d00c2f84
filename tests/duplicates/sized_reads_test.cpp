// The finder's sized reads give what the port's chunk reader gives, for files of every
// size around a piece, at every sample offset, and for files that grew or shrank after
// they were opened (a handle whose opening size is off).
#include "duplicates/sized_reads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/forwarding_file_system.h"
#include "support/temp_root.h"

namespace corvantix::duplicates {
namespace {

using testing::TempRoot;

// Handles whose size() is the real one plus `skew`: as if the file had shrunk (skew > 0)
// or grown (skew < 0) since it was opened.
class SkewedSizes final : public testing::ForwardingFileSystem {
 public:
  SkewedSizes(std::unique_ptr<platform::FileSystem> inner, std::int64_t skew)
      : ForwardingFileSystem(std::move(inner)), skew_(skew) {}
  Result<std::unique_ptr<platform::ReadHandle>> open_read(const std::string& p) const override {
    auto handle = inner().open_read(p);
    if (!handle) return handle;
    return std::unique_ptr<platform::ReadHandle>(new Skewed(std::move(*handle), skew_));
  }

 private:
  class Skewed final : public platform::ReadHandle {
   public:
    Skewed(std::unique_ptr<platform::ReadHandle> inner, std::int64_t skew)
        : inner_(std::move(inner)), skew_(skew) {}
    Result<std::string> read_at(std::uint64_t offset, std::size_t size) const override {
      return inner_->read_at(offset, size);
    }
    std::uint64_t size() const override {
      const std::int64_t real = static_cast<std::int64_t>(inner_->size());
      return static_cast<std::uint64_t>(std::max<std::int64_t>(0, real + skew_));
    }

   private:
    std::unique_ptr<platform::ReadHandle> inner_;
    std::int64_t skew_;
  };
  std::int64_t skew_;
};

std::string whole(const FileChunkReader& reader, const std::string& path, bool& ok) {
  std::string out;
  ok = reader.read_chunks(path, [&](std::string_view piece) { out.append(piece); });
  return out;
}

TEST(SizedReads, ReadWhatThePortReaderReads) {
  const std::uint64_t piece = kDuplicateChunkBytes;
  for (std::int64_t skew : {0, 1, 5000, -1, -5000, -70000}) {
    SCOPED_TRACE("size skew " + std::to_string(skew));
    TempRoot root;
    root.ctx().fs = std::make_unique<SkewedSizes>(std::move(root.ctx().fs), skew);
    const platform::FileSystem& skewed = *root.ctx().fs;
    const auto port = port_chunk_reader(skewed);
    const auto sized = sized_chunk_reader(skewed);
    for (std::uint64_t size : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{4100}, piece - 1,
                               piece, piece + 1, 2 * piece + 7, std::uint64_t{200'000}}) {
      SCOPED_TRACE("size " + std::to_string(size));
      std::string content(size, '\0');
      for (std::uint64_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + (i * 7) % 26);
      const std::string path = root.write("f" + std::to_string(size), content);
      for (std::uint64_t offset : {std::uint64_t{0}, size / 2 - std::min(size / 2, piece / 2),
                                   size > piece ? size - piece : 0, size, size + 3}) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        EXPECT_EQ(sized->read_chunk_at(path, offset), port->read_chunk_at(path, offset));
      }
      bool port_ok = false, sized_ok = false;
      const std::string port_whole = whole(*port, path, port_ok);
      EXPECT_EQ(whole(*sized, path, sized_ok), port_whole);
      EXPECT_EQ(sized_ok, port_ok);
      EXPECT_EQ(port_whole, content);
    }
    EXPECT_EQ(sized->read_chunk_at(root.path("missing"), 0), std::nullopt);
    bool ok = true;
    whole(*sized, root.path("missing"), ok);
    EXPECT_FALSE(ok);
  }
}

}  // namespace
}  // namespace corvantix::duplicates
