/*
 * Answers an icon request from memory, then from a PNG file, then by extracting the icon.
 * app_icon_for handles the memory step and passes a miss to cached_app_icon, which handles the
 * other two and writes the file for later runs. Since the write time is part of the file's name, a
 * changed program leads to a new name and its old PNG is no longer looked up.
 */
#include "apps/icon_cache.h"

#include <chrono>
#include <cstdio>

#include "apps/icon_location.h"
#include "apps/path_key.h"
#include "common/data_dir.h"
#include "core/base64.h"
#include "core/png_encode.h"
#include "core/text.h"
#include "core/unicode_case.h"
#include "core/winpath.h"

namespace corvantix::apps {

namespace {

// Appends the low byte first whatever the machine's own byte order, so the hashed bytes are fixed:
// the size 32 becomes 20 00 00 00 in hex.
template <class T>
void put_le(std::string& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    out += static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i));
  }
}

void warn(std::string_view what, std::string_view error) {
  std::string line = "[corvantix] icon-cache ";
  line += what;
  line += " failed: ";
  line += error;
  line += '\n';
  std::fputs(line.c_str(), stderr);
}

}  // namespace

// The outer optional says whether the location is known, the inner one is its answer; a remembered
// "no icon" is thus different from a miss.
std::optional<std::optional<std::string>> IconMemoryCache::find(const std::string& location) const {
  std::lock_guard lock(mutex_);
  auto it = answers_.find(location);
  if (it == answers_.end()) return std::nullopt;
  return it->second;
}

void IconMemoryCache::store(const std::string& location, std::optional<std::string> answer) {
  std::lock_guard lock(mutex_);
  answers_[location] = std::move(answer);
}

IconMemoryCache& icon_memory_cache() {
  static IconMemoryCache cache;
  return cache;
}

std::string icon_cache_key(const platform::Hashing& hashing, std::string_view path,
                           std::uint64_t mtime, std::int32_t index) {
  // Spellings of one path that differ only in case share a cache file.
  std::string bytes = unicode_lower(utf8_lossy(path));
  bytes += ':';
  put_le(bytes, kIconCacheSize);
  bytes += ':';
  put_le(bytes, mtime);
  bytes += ':';
  put_le(bytes, static_cast<std::uint32_t>(index));
  return platform::to_hex(platform::sha256_of(hashing, bytes)).substr(0, 16);
}

std::string png_data_url(std::string_view png) {
  return "data:image/png;base64," + base64_encode(png);
}

std::optional<std::string> icon_png(platform::IconBitmap bitmap) {
  bool any_alpha = false;
  for (std::size_t i = 0; i + 3 < bitmap.bgra.size(); i += 4) {
    std::swap(bitmap.bgra[i], bitmap.bgra[i + 2]);
    any_alpha = any_alpha || bitmap.bgra[i + 3] != 0;
  }
  // Zero alpha everywhere would make the picture invisible. A single non-zero alpha byte is enough
  // to keep the alpha values as they came.
  if (!any_alpha) {
    for (std::size_t i = 3; i < bitmap.bgra.size(); i += 4) bitmap.bgra[i] = '\xff';
  }
  return encode_png_rgba(bitmap.width, bitmap.height, bitmap.bgra);
}

std::optional<std::string> cached_app_icon(const platform::Context& ctx,
                                           const platform::IconExtractor& extractor,
                                           std::string_view location) {
  const IconLocation parsed = parse_icon_location(ctx, location);
  // Must stay ahead of the stat, which would itself already touch the path.
  if (!may_probe(parsed.path)) return std::nullopt;
  auto info = ctx.fs->stat(parsed.path);
  if (!info || info->is_dir) return std::nullopt;
  const auto since = info->modified.time_since_epoch();
  // A negative count would wrap to a huge unsigned number, so it becomes 0. Fractions of a second
  // are dropped: two writes within one second share a key.
  const std::uint64_t mtime =
      since.count() < 0 ? 0
                        : static_cast<std::uint64_t>(
                              std::chrono::duration_cast<std::chrono::seconds>(since).count());
  const std::string folder = winpath::join(data_dir_or_fallback(ctx), "icon-cache");
  const std::string file = winpath::join(
      folder, icon_cache_key(*ctx.hashing, parsed.path, mtime, parsed.index) + ".png");
  if (auto cached = ctx.fs->read_file(file)) return png_data_url(*cached);

  std::optional<platform::IconBitmap> bitmap = extractor.extract(parsed.path, parsed.index);
  if (!bitmap) return std::nullopt;
  const std::optional<std::string> png = icon_png(std::move(*bitmap));
  if (!png) return std::nullopt;
  // Saving is best effort: a failure goes to standard error, and the caller still gets the icon
  // drawn above.
  if (Status made = ctx.fs->create_directories(folder); !made) {
    warn("mkdir", made.error());
  } else if (Status written = ctx.fs->write_file(file, *png); !written) {
    warn("write", written.error());
  }
  return png_data_url(*png);
}

std::optional<std::string> app_icon_for(const platform::Context& ctx,
                                        const platform::IconExtractor& extractor,
                                        IconMemoryCache& cache, std::string_view location) {
  const std::string text = trim_unicode(location);
  if (text.empty()) return std::nullopt;
  if (auto known = cache.find(text)) return *known;
  // No lock is held between the lookup and the store, so two threads may both work out the same
  // location; the later store replaces the earlier.
  std::optional<std::string> answer = cached_app_icon(ctx, extractor, text);
  // An empty answer is stored too, which spares a second probe. The entry is not checked against
  // the file again, so an icon that changes later keeps its old answer in this cache.
  cache.store(text, answer);
  return answer;
}

}  // namespace corvantix::apps
