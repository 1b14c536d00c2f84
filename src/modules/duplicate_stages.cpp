#include "modules/duplicate_stages.h"

#include <utility>

namespace corvantix {

namespace {

constexpr std::uint64_t kHeadOnlyUpTo = 131'072;

class PortChunks final : public FileChunkReader {
 public:
  explicit PortChunks(const platform::FileSystem& fs) : fs_(fs) {}

  std::optional<std::string> read_chunk_at(const std::string& path,
                                           std::uint64_t offset) const override {
    auto file = fs_.open_read(path);
    if (!file) return std::nullopt;
    auto chunk = (*file)->read_at(offset, kDuplicateChunkBytes);
    if (!chunk) return std::nullopt;
    return std::move(*chunk);
  }

  bool read_chunks(const std::string& path,
                   const std::function<void(std::string_view)>& piece) const override {
    auto file = fs_.open_read(path);
    if (!file) return false;
    // Until a read gives nothing, so a file that grows meanwhile is read to its end.
    for (std::uint64_t at = 0;;) {
      auto chunk = (*file)->read_at(at, kDuplicateChunkBytes);
      if (!chunk) return false;
      if (chunk->empty()) return true;
      piece(*chunk);
      at += chunk->size();
    }
  }

 private:
  const platform::FileSystem& fs_;
};

struct DigestHash {
  std::size_t operator()(const platform::Sha256Digest& d) const {
    std::size_t h = 0;
    for (std::size_t i = 0; i < sizeof h; ++i) h = (h << 8) | d[i];
    return h;
  }
};

}  // namespace

std::unique_ptr<FileChunkReader> port_chunk_reader(const platform::FileSystem& fs) {
  return std::make_unique<PortChunks>(fs);
}

std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes) {
  for (unsigned char b : bytes) {
    hash ^= b;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::optional<std::uint64_t> sample_fingerprint(const FileChunkReader& reader,
                                                const std::string& path, std::uint64_t size) {
  auto head = reader.read_chunk_at(path, 0);
  if (!head) return std::nullopt;
  std::uint64_t hash = fnv1a(kFnvOffsetBasis, *head);
  if (size > kHeadOnlyUpTo) {
    if (auto middle = reader.read_chunk_at(path, size / 2 - kDuplicateChunkBytes / 2)) {
      hash = fnv1a(hash, *middle);
    }
    if (auto tail = reader.read_chunk_at(path, size - kDuplicateChunkBytes)) {
      hash = fnv1a(hash, *tail);
    }
  }
  return hash;
}

std::optional<platform::Sha256Digest> content_digest(const FileChunkReader& reader,
                                                     const platform::Hashing& hashing,
                                                     const std::string& path) {
  auto sha = hashing.sha256();
  if (!reader.read_chunks(path, [&](std::string_view piece) { sha->update(piece); })) {
    return std::nullopt;
  }
  return sha->finish();
}

bool compare_contents(const SizeBuckets& by_size,
                      const std::function<const std::string&(std::size_t)>& path_of,
                      const FileChunkReader& reader, const platform::Hashing& hashing,
                      const ContentStageHooks& hooks,
                      const std::function<bool(std::vector<std::size_t>)>& copies) {
  for (std::size_t b = 0; b < by_size.groups().size(); ++b) {
    const std::vector<std::size_t>& same_size = by_size.groups()[b];
    if (same_size.size() < 2) continue;
    const std::uint64_t size = by_size.keys()[b];
    OrderedGroups<std::uint64_t> by_fingerprint;
    for (std::size_t c : same_size) {
      auto fp = sample_fingerprint(reader, path_of(c), size);
      if (hooks.sampled) hooks.sampled(c, fp.has_value());
      if (fp) by_fingerprint.add(*fp, c);
    }
    for (const auto& same_samples : by_fingerprint.groups()) {
      if (same_samples.size() < 2) continue;
      OrderedGroups<platform::Sha256Digest, DigestHash> by_digest;
      for (std::size_t c : same_samples) {
        if (auto digest = content_digest(reader, hashing, path_of(c))) {
          by_digest.add(*digest, c);
        } else if (hooks.digest_failed) {
          hooks.digest_failed(c);
        }
      }
      for (const auto& same_content : by_digest.groups()) {
        if (same_content.size() < 2) continue;
        if (!copies(same_content)) return false;
      }
    }
  }
  return true;
}

}  // namespace corvantix
