#pragma once
// The engine of modules whose engine is "duplicates": it walks the rule's folders, finds
// files with identical content, keeps the most recently modified copy of each set and
// reports the other copies, each naming the kept one in its meta ("keeper").
//
// Files are compared only within one size, then by a fingerprint of at most three 64 KiB
// samples, and only files whose size and fingerprint agree are read whole; copies are
// grouped by the SHA-256 of their whole content. One file reached twice (overlapping
// roots, hard links, two spellings of one folder) is one candidate, judged by its file
// identity, so a file is never reported as a copy of itself.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "modules/manifest.h"
#include "modules/scan_item.h"
#include "platform/context.h"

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
};

// Over the file-system port's positional reads: one 64 KiB buffer per read, so a file
// of any size is sampled or digested without being held whole.
std::unique_ptr<FileChunkReader> port_chunk_reader(const platform::FileSystem& fs);

// Never fails: what cannot be read is left out. Polls the thread's cancel flag once per
// walked entry; a cancel ends the walk and the files collected so far are compared.
ScanResult run_duplicates_engine(const platform::Context& ctx, const Manifest& manifest);
ScanResult run_duplicates_engine(const platform::Context& ctx, const Manifest& manifest,
                                 const FileChunkReader& reader);

// FNV-1a, 64 bits, continued from `hash` over `bytes`.
inline constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes);

// The sample fingerprint of a file of `size` bytes: the head sample, and for files
// larger than 128 KiB the middle and tail samples too; a sample that cannot be read is
// left out, but without the head there is no fingerprint.
std::optional<std::uint64_t> sample_fingerprint(const FileChunkReader& reader,
                                                const std::string& path, std::uint64_t size);

}  // namespace corvantix
