#include "cleanup/shredder.h"

#include <chrono>
#include <string>
#include <vector>

namespace corvantix::cleanup {

namespace {

thread_local std::uint64_t t_xorshift_state = 0;

std::uint64_t clock_seed(const platform::Context& ctx) {
  const auto since_epoch = ctx.clock->now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  if (ns <= 0) return 0x9E3779B97F4A7C15ULL;  // a clock before 1970
  return static_cast<std::uint64_t>(ns);
}

ShredResult failed(std::string_view path, std::string message, std::uint64_t bytes) {
  return ShredResult{std::string(path), false, std::move(message), bytes};
}

// Writes `size` bytes of `chunk` (which holds at least kShredChunk) in chunks of at
// most 1 MiB; false when a write fails or takes nothing.
bool write_pass(const platform::Context& ctx, platform::OverwriteHandle& file,
                std::vector<char>& chunk, bool random, std::uint64_t size) {
  std::uint64_t left = size;
  while (left > 0) {
    const std::size_t n = left < kShredChunk ? static_cast<std::size_t>(left) : kShredChunk;
    if (random) fill_random_pass(ctx, chunk.data(), n);
    std::string_view pending(chunk.data(), n);
    while (!pending.empty()) {
      auto written = file.write(pending);
      if (!written || *written == 0) return false;
      pending.remove_prefix(*written);
    }
    left -= n;
  }
  return true;
}

}  // namespace

void fill_random_pass(const platform::Context& ctx, char* out, std::size_t size) {
  std::uint64_t x = t_xorshift_state;
  for (std::size_t i = 0; i < size; ++i) {
    if (x == 0) x = clock_seed(ctx);
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    out[i] = static_cast<char>(x & 0xFF);
  }
  t_xorshift_state = x;
}

ShredResult shred_path(const platform::Context& ctx, const platform::FileOverwriter& overwriter,
                       std::string_view path, std::uint8_t passes, const ShredProgress& on_pass) {
  const std::string given(path);
  auto info = ctx.fs->stat(given);
  if (!info) return failed(path, "file not found", 0);
  if (info->is_dir) return failed(path, "directories not supported (yet)", 0);
  auto own = ctx.fs->lstat(given);
  // Any reparse point: overwriting a deduplicated or cloud file would leave its data
  // in the chunk store or the cloud.
  if (own && (own->is_symlink || (own->attributes & platform::kAttributeReparsePoint) != 0)) {
    return failed(path, "symlinks and reparse points not supported", 0);
  }
  const std::uint64_t length = info->size;

  auto opened = overwriter.open(given);
  if (!opened) return failed(path, opened.error(), 0);
  std::unique_ptr<platform::OverwriteHandle> file = std::move(*opened);
  // Asked of the open file itself, so a name swapped for a link meanwhile is caught too.
  if (file->is_link()) return failed(path, "symlinks and reparse points not supported", 0);
  if (file->link_count() > 1) return failed(path, "files with several hard links not supported", 0);
  if (!file->is_regular()) return failed(path, "not a regular file", 0);

  std::vector<char> zeros(kShredChunk, '\0');
  std::vector<char> ones(kShredChunk, '\xFF');
  std::vector<char> random(kShredChunk);
  for (std::uint32_t pass = 0; pass < passes; ++pass) {
    (void)file->rewind();
    const std::uint32_t pattern = pass % 3;
    std::vector<char>& chunk = pattern == 0 ? zeros : pattern == 1 ? ones : random;
    if (!write_pass(ctx, *file, chunk, pattern == 2, length)) {
      return failed(path, "write failed", length);
    }
    (void)file->flush();
    if (on_pass) on_pass(pass + 1);
  }
  file.reset();  // closed before the deletion

  if (!ctx.fs->remove_file(given)) return failed(path, "could not unlink after overwrite", length);
  return ShredResult{given, true, "Shredded (" + std::to_string(passes) + " pass)", length};
}

}  // namespace corvantix::cleanup
