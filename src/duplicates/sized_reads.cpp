#include "duplicates/sized_reads.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace corvantix::duplicates {

namespace {

class SizedReads final : public FileChunkReader {
 public:
  explicit SizedReads(const platform::FileSystem& fs) : fs_(fs) {}

  // The port reader's one read of at most a piece: the bytes the file held at the open,
  // and when they all came, what it grew by since, up to the piece.
  std::optional<std::string> read_chunk_at(const std::string& path,
                                           std::uint64_t offset) const override {
    auto file = fs_.open_read(path);
    if (!file) return std::nullopt;
    const platform::ReadHandle& handle = **file;
    const std::uint64_t size = handle.size();
    const std::size_t held =
        offset < size
            ? static_cast<std::size_t>(std::min<std::uint64_t>(kDuplicateChunkBytes, size - offset))
            : 0;
    std::string out;
    if (held > 0) {
      auto chunk = handle.read_at(offset, held);
      if (!chunk) return std::nullopt;
      out = std::move(*chunk);
      if (out.size() < held) return out;  // it shrank: this is its end
    }
    if (out.size() == kDuplicateChunkBytes) return out;
    auto probe = handle.read_at(offset + out.size(), 1);
    if (!probe) return std::nullopt;
    if (probe->empty()) return out;
    out += *probe;
    if (out.size() == kDuplicateChunkBytes) return out;
    auto rest = handle.read_at(offset + out.size(), kDuplicateChunkBytes - out.size());
    if (!rest) return std::nullopt;
    out += *rest;
    return out;
  }

  // Pieces of other sizes than the port reader's, which the digest does not see: the
  // same bytes in the same order, to the end.
  bool read_chunks(const std::string& path,
                   const std::function<void(std::string_view)>& piece) const override {
    auto file = fs_.open_read(path);
    if (!file) return false;
    const platform::ReadHandle& handle = **file;
    const std::uint64_t size = handle.size();
    bool grew = false;
    for (std::uint64_t at = 0;;) {
      const std::size_t ask =
          at < size
              ? static_cast<std::size_t>(std::min<std::uint64_t>(kDuplicateChunkBytes, size - at))
              : (grew ? kDuplicateChunkBytes : 1);
      auto chunk = handle.read_at(at, ask);
      if (!chunk) return false;
      if (chunk->empty()) return true;
      if (at >= size) grew = true;
      piece(*chunk);
      at += chunk->size();
    }
  }

  bool concurrent() const override { return true; }

 private:
  const platform::FileSystem& fs_;
};

}  // namespace

std::unique_ptr<FileChunkReader> sized_chunk_reader(const platform::FileSystem& fs) {
  return std::make_unique<SizedReads>(fs);
}

}  // namespace corvantix::duplicates
