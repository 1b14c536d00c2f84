#include "modules/duplicate_stages.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "modules/scan_workers.h"

namespace corvantix {

namespace {

constexpr std::uint64_t kHeadOnlyUpTo = 131'072;
// Size buckets are compared in batches of about this many files, so that the workers
// have enough to share while the hooks still hear of progress as it goes; with no hooks
// to tell, in larger ones: every batch ends three times in a wait for the slowest
// worker, a long one when a busy machine has preempted it.
constexpr std::size_t kBatchFiles = 256;
constexpr std::size_t kSilentBatchFiles = 8192;
// The first bytes compared before any sample, and the most candidates of one fingerprint
// compared byte for byte (each with every kind found before it) rather than digested.
constexpr std::size_t kPrefixBytes = 4096;
constexpr std::size_t kMostComparedBytewise = 4;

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

  bool concurrent() const override { return true; }

  std::optional<std::string> read_head(const std::string& path, std::size_t bytes) const override {
    auto file = fs_.open_read(path);
    if (!file) return std::nullopt;
    auto head = (*file)->read_at(0, std::min(bytes, kDuplicateChunkBytes));
    if (!head) return std::nullopt;
    return std::move(*head);
  }

  bool same_content(const std::string& a, const std::string& b) const override {
    auto first = fs_.open_read(a);
    if (!first) return false;
    auto second = fs_.open_read(b);
    if (!second) return false;
    for (std::uint64_t at = 0;;) {
      auto x = (*first)->read_at(at, kDuplicateChunkBytes);
      if (!x) return false;
      auto y = (*second)->read_at(at, kDuplicateChunkBytes);
      if (!y || *x != *y) return false;
      if (x->empty()) return true;
      at += x->size();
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

bool FileChunkReader::same_content(const std::string& a, const std::string& b) const {
  for (std::uint64_t at = 0;;) {
    auto x = read_chunk_at(a, at);
    if (!x) return false;
    auto y = read_chunk_at(b, at);
    if (!y || *x != *y) return false;
    if (x->empty()) return true;
    at += x->size();
  }
}

std::optional<std::string> FileChunkReader::read_head(const std::string& path,
                                                      std::size_t bytes) const {
  auto head = read_chunk_at(path, 0);
  if (head && head->size() > bytes) head->resize(bytes);
  return head;
}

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

namespace {

constexpr std::uint64_t kSampleMultiplier = 0x9e3779b97f4a7c15ull;

std::uint64_t mixed(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  return x ^ (x >> 33);
}

std::uint64_t lane_step(std::uint64_t lane, std::uint64_t word) {
  return std::rotl((lane ^ word) * kSampleMultiplier, 29);
}

std::uint64_t word_at(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

}  // namespace

std::uint64_t sample_hash(std::uint64_t hash, std::string_view bytes) {
  // Four independent lanes of whole words: a byte-at-a-time hash spends four cycles on
  // each byte, and the samples of many thousand files add up.
  std::uint64_t lanes[4] = {hash, hash + kSampleMultiplier, hash ^ 0x2545f4914f6cdd1dull,
                            hash - kSampleMultiplier};
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    lanes[0] = lane_step(lanes[0], word_at(p + i));
    lanes[1] = lane_step(lanes[1], word_at(p + i + 8));
    lanes[2] = lane_step(lanes[2], word_at(p + i + 16));
    lanes[3] = lane_step(lanes[3], word_at(p + i + 24));
  }
  for (; i + 8 <= n; i += 8) lanes[0] = lane_step(lanes[0], word_at(p + i));
  if (i < n) {
    std::uint64_t last = 0;
    std::memcpy(&last, p + i, n - i);
    lanes[1] = lane_step(lanes[1], last);
  }
  std::uint64_t out = n;
  for (std::uint64_t lane : lanes) out = (out ^ mixed(lane)) * kSampleMultiplier;
  return mixed(out);
}

namespace {

// The head sample's part of a fingerprint; none when the head cannot be read.
std::optional<std::uint64_t> head_fingerprint(const FileChunkReader& reader,
                                              const std::string& path) {
  auto head = reader.read_chunk_at(path, 0);
  if (!head) return std::nullopt;
  return sample_hash(kSampleHashStart, *head);
}

// The fingerprint continued from its head part over the middle and tail samples.
std::uint64_t rest_of_fingerprint(const FileChunkReader& reader, const std::string& path,
                                  std::uint64_t size, std::uint64_t hash) {
  if (size > kHeadOnlyUpTo) {
    if (auto middle = reader.read_chunk_at(path, size / 2 - kDuplicateChunkBytes / 2)) {
      hash = sample_hash(hash, *middle);
    }
    if (auto tail = reader.read_chunk_at(path, size - kDuplicateChunkBytes)) {
      hash = sample_hash(hash, *tail);
    }
  }
  return hash;
}

}  // namespace

std::optional<std::uint64_t> sample_fingerprint(const FileChunkReader& reader,
                                                const std::string& path, std::uint64_t size) {
  auto head = head_fingerprint(reader, path);
  if (!head) return std::nullopt;
  return rest_of_fingerprint(reader, path, size, *head);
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

namespace {

// `each(i)` for i below `count`: on the workers when `spread`, else in order here.
void for_each_candidate(bool spread, std::size_t count,
                        const std::function<void(std::size_t)>& each) {
  if (spread) {
    parallel_for_each_index(count, each);
  } else {
    for (std::size_t i = 0; i < count; ++i) each(i);
  }
}

}  // namespace

bool compare_contents(const SizeBuckets& by_size,
                      const std::function<const std::string&(std::size_t)>& path_of,
                      const FileChunkReader& reader, const platform::Hashing& hashing,
                      const ContentStageHooks& hooks,
                      const std::function<bool(std::vector<std::size_t>)>& copies) {
  const bool spread = reader.concurrent();
  // With nobody listening, the stages may skip what they would otherwise report on.
  const bool silent = !hooks.sampled && !hooks.digested && !hooks.digest_failed;
  const std::size_t batch_files = silent ? kSilentBatchFiles : kBatchFiles;
  const auto& buckets = by_size.groups();
  std::size_t b = 0;
  while (b < buckets.size()) {
    // The batch: buckets [b, end) with two or more members; one bucket when in order.
    std::vector<std::size_t> batch;
    std::size_t files = 0;
    for (; b < buckets.size() && (batch.empty() || (spread && files < batch_files)); ++b) {
      if (buckets[b].size() < 2) continue;
      batch.push_back(b);
      files += buckets[b].size();
    }
    if (batch.empty()) break;

    // Every member's head sample first: a member whose head differs from every other
    // head of its bucket cannot be a copy, and its middle and tail are not read.
    std::vector<std::pair<std::size_t, std::uint64_t>> sampled_members;  // candidate, size
    for (std::size_t bucket : batch) {
      for (std::size_t c : buckets[bucket]) sampled_members.emplace_back(c, by_size.keys()[bucket]);
    }
    std::vector<std::optional<std::uint64_t>> fingerprints(sampled_members.size());
    std::vector<std::size_t> headed;  // indexes into sampled_members whose head is read
    if (silent) {
      // A first 4 KiB that no other member of its bucket shares rules a member out at
      // the cost of one small read.
      std::vector<std::optional<std::uint64_t>> prefixes(sampled_members.size());
      for_each_candidate(spread, sampled_members.size(), [&](std::size_t i) {
        auto prefix = reader.read_head(path_of(sampled_members[i].first), kPrefixBytes);
        if (prefix) prefixes[i] = sample_hash(kSampleHashStart, *prefix);
      });
      for (std::size_t k = 0, at = 0; k < batch.size(); ++k) {
        OrderedGroups<std::uint64_t> by_prefix;
        for (std::size_t member = 0; member < buckets[batch[k]].size(); ++member, ++at) {
          if (prefixes[at]) by_prefix.add(*prefixes[at], at);
        }
        for (const auto& same_prefix : by_prefix.groups()) {
          if (same_prefix.size() >= 2)
            headed.insert(headed.end(), same_prefix.begin(), same_prefix.end());
        }
      }
      std::sort(headed.begin(), headed.end());
    } else {
      headed.resize(sampled_members.size());
      for (std::size_t i = 0; i < headed.size(); ++i) headed[i] = i;
    }
    for_each_candidate(spread, headed.size(), [&](std::size_t i) {
      const std::size_t at = headed[i];
      fingerprints[at] = head_fingerprint(reader, path_of(sampled_members[at].first));
    });
    std::vector<std::size_t> continued;  // indexes into sampled_members, in order
    for (std::size_t k = 0, at = 0; k < batch.size(); ++k) {
      const std::uint64_t size = by_size.keys()[batch[k]];
      OrderedGroups<std::uint64_t> by_head;
      for (std::size_t member = 0; member < buckets[batch[k]].size(); ++member, ++at) {
        if (fingerprints[at]) by_head.add(*fingerprints[at], at);
      }
      if (size <= kHeadOnlyUpTo) continue;
      for (const auto& same_head : by_head.groups()) {
        if (same_head.size() < 2) continue;
        continued.insert(continued.end(), same_head.begin(), same_head.end());
      }
    }
    for_each_candidate(spread, continued.size(), [&](std::size_t i) {
      const std::size_t at = continued[i];
      fingerprints[at] = rest_of_fingerprint(reader, path_of(sampled_members[at].first),
                                             sampled_members[at].second, *fingerprints[at]);
    });

    // Groups of equal fingerprints per bucket; the members of groups of two or more get
    // their whole-content digests, except a pair when nobody asks for digests: its two
    // files are compared byte for byte.
    std::vector<OrderedGroups<std::uint64_t>> by_fingerprint(batch.size());
    std::vector<std::size_t> digested;
    std::vector<const std::vector<std::size_t>*> compared;  // groups compared byte for byte
    for (std::size_t k = 0, at = 0; k < batch.size(); ++k) {
      for (std::size_t c : buckets[batch[k]]) {
        if (fingerprints[at]) by_fingerprint[k].add(*fingerprints[at], c);
        ++at;
      }
      for (const auto& same_samples : by_fingerprint[k].groups()) {
        if (same_samples.size() < 2) continue;
        if (silent && same_samples.size() <= kMostComparedBytewise) {
          compared.push_back(&same_samples);
          continue;
        }
        digested.insert(digested.end(), same_samples.begin(), same_samples.end());
      }
    }
    std::vector<std::optional<platform::Sha256Digest>> digests(digested.size());
    // A compared group's kinds of content, each in the order of its first member, as
    // the digests would group them.
    std::vector<std::vector<std::vector<std::size_t>>> kinds(compared.size());
    for_each_candidate(spread, digested.size() + compared.size(), [&](std::size_t i) {
      if (i < compared.size()) {
        for (std::size_t c : *compared[i]) {
          auto kind = std::find_if(kinds[i].begin(), kinds[i].end(), [&](const auto& found) {
            return reader.same_content(path_of(found.front()), path_of(c));
          });
          if (kind == kinds[i].end()) {
            kinds[i].push_back({c});
          } else {
            kind->push_back(c);
          }
        }
      } else {
        const std::size_t d = i - compared.size();
        digests[d] = content_digest(reader, hashing, path_of(digested[d]));
      }
    });

    // The hooks and the sets of copies in the order of a comparison one file at a time.
    for (std::size_t k = 0, at = 0, next_digest = 0, next_compared = 0; k < batch.size(); ++k) {
      for (std::size_t c : buckets[batch[k]]) {
        if (hooks.sampled) hooks.sampled(c, fingerprints[at].has_value());
        ++at;
      }
      for (const auto& same_samples : by_fingerprint[k].groups()) {
        if (same_samples.size() < 2) continue;
        if (silent && same_samples.size() <= kMostComparedBytewise) {
          for (std::vector<std::size_t>& same_content : kinds[next_compared++]) {
            if (same_content.size() >= 2 && !copies(std::move(same_content))) return false;
          }
          continue;
        }
        OrderedGroups<platform::Sha256Digest, DigestHash> by_digest;
        for (std::size_t c : same_samples) {
          const auto& digest = digests[next_digest++];
          if (digest) {
            by_digest.add(*digest, c);
            if (hooks.digested) hooks.digested(c, *digest);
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
  }
  return true;
}

}  // namespace corvantix
