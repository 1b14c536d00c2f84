#pragma once
// The stages that tell files with identical content apart, shared by the duplicates
// engine and the duplicate finder: buckets by size, then a fingerprint of at most three
// 64 KiB samples (sample_hash), then the SHA-256 of the whole content read in 64 KiB
// pieces.
// Each caller walks its own way and decides what a set of copies becomes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_system.h"
#include "platform/hashing.h"

namespace corvantix {

inline constexpr std::size_t kDuplicateChunkBytes = 65536;

// Reads files in pieces; each call opens the file anew with read, write and delete
// sharing.
class FileChunkReader {
 public:
  virtual ~FileChunkReader() = default;
  // One read of at most kDuplicateChunkBytes at `offset` from the start: possibly fewer
  // bytes, none at or past the end; nothing when opening, positioning or reading fails.
  virtual std::optional<std::string> read_chunk_at(const std::string& path,
                                                   std::uint64_t offset) const = 0;
  // The whole content in order, in pieces of at most kDuplicateChunkBytes; false when
  // the file cannot be opened or a read fails.
  virtual bool read_chunks(const std::string& path,
                           const std::function<void(std::string_view)>& piece) const = 0;
  // Whether its calls may come from several threads at once; the comparison then reads
  // and hashes on the scan workers, otherwise one file after another in order.
  virtual bool concurrent() const { return false; }
  // Whether both files can be read whole and hold the same bytes: the pieces of each at
  // the same offsets, until both give nothing, stopping at the first difference. Here
  // with read_chunk_at; a reader that can hold files open does better.
  virtual bool same_content(const std::string& a, const std::string& b) const;
  // The first `bytes` (at most kDuplicateChunkBytes) of the file, fewer at its end;
  // here the first piece cut short.
  virtual std::optional<std::string> read_head(const std::string& path, std::size_t bytes) const;
};

// Over the file-system port's positional reads: one 64 KiB buffer per read, so a file
// of any size is sampled or digested without being held whole.
std::unique_ptr<FileChunkReader> port_chunk_reader(const platform::FileSystem& fs);

// FNV-1a, 64 bits, continued from `hash` over `bytes`.
inline constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes);

// The fingerprint's hash, continued from `hash` over one sample: equal bytes always give
// equal values, and it reads eight bytes at a time, several times faster than FNV-1a's
// byte at a time. It only narrows the candidates (equal samples, equal fingerprints);
// copies are decided by the digest, so its value is never shown or kept.
inline constexpr std::uint64_t kSampleHashStart = kFnvOffsetBasis;
std::uint64_t sample_hash(std::uint64_t hash, std::string_view bytes);

// The sample fingerprint of a file of `size` bytes: the head sample, and for files
// larger than 128 KiB the middle and tail samples too; a sample that cannot be read is
// left out, but without the head there is no fingerprint.
std::optional<std::uint64_t> sample_fingerprint(const FileChunkReader& reader,
                                                const std::string& path, std::uint64_t size);

// The SHA-256 of everything `reader` reads of the file; none when it cannot be read whole.
std::optional<platform::Sha256Digest> content_digest(const FileChunkReader& reader,
                                                     const platform::Hashing& hashing,
                                                     const std::string& path);

// Members grouped by key, the keys in the order they first appear.
template <class Key, class Hash = std::hash<Key>>
class OrderedGroups {
 public:
  void add(const Key& key, std::size_t member) {
    auto [it, fresh] = index_.try_emplace(key, groups_.size());
    if (fresh) {
      groups_.emplace_back();
      keys_.push_back(key);
    }
    groups_[it->second].push_back(member);
  }
  const std::vector<std::vector<std::size_t>>& groups() const { return groups_; }
  const std::vector<Key>& keys() const { return keys_; }

 private:
  std::unordered_map<Key, std::size_t, Hash> index_;
  std::vector<std::vector<std::size_t>> groups_;
  std::vector<Key> keys_;
};

// Candidates (indexes into the caller's list) by their size in bytes.
using SizeBuckets = OrderedGroups<std::uint64_t>;

// What the comparison tells its caller about single candidates.
struct ContentStageHooks {
  // A candidate went through the fingerprint stage; `readable` is false when its head
  // sample could not be read, and it is dropped.
  std::function<void(std::size_t candidate, bool readable)> sampled;
  // A candidate could not be read whole for its digest, and is dropped.
  std::function<void(std::size_t candidate)> digest_failed;
  // A candidate's whole content was read; `digest` is its SHA-256.
  std::function<void(std::size_t candidate, const platform::Sha256Digest& digest)> digested;
};

// Every set of at least two candidates of equal size, fingerprint and digest, handed to
// `copies` in walk order of its first member. Where no hook listens, as jdupes does: a
// candidate whose first 4 KiB no other of its size shares has its samples never read,
// and up to four candidates of equal fingerprint are compared byte for byte instead of
// digested, which tells the same copies apart without hashing them; `path_of` names the file to
// read (and may be called from several threads when the reader is concurrent). The hooks and
// `copies` are called on the calling thread in the order a one-file-at-a-time comparison would call
// them. Stops when `copies` answers false, and then answers false itself.
bool compare_contents(const SizeBuckets& by_size,
                      const std::function<const std::string&(std::size_t)>& path_of,
                      const FileChunkReader& reader, const platform::Hashing& hashing,
                      const ContentStageHooks& hooks,
                      const std::function<bool(std::vector<std::size_t>)>& copies);

}  // namespace corvantix
