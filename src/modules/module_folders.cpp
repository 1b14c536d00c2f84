#include "modules/module_folders.h"

#include "common/data_dir.h"
#include "core/text.h"
#include "core/winpath.h"
#include "modules/embedded_modules.h"

namespace corvantix {

namespace {

// Writes the embedded tree below `target`; the first failure stops it.
Status write_tree(const platform::Context& ctx, const std::string& target) {
  for (const EmbeddedEntry& entry : embedded_module_tree()) {
    const std::string path = winpath::join(target, winpath::to_backslashes(entry.path));
    Status s =
        entry.is_dir ? ctx.fs->create_directories(path) : ctx.fs->write_file(path, entry.bytes);
    if (!s) return s;
  }
  return Status::success();
}

std::size_t root_entry_count() {
  std::size_t n = 0;
  for (const EmbeddedEntry& entry : embedded_module_tree()) {
    if (entry.path.find('/') == std::string_view::npos) ++n;
  }
  return n;
}

bool marker_is_current(const platform::Context& ctx, const std::string& marker) {
  auto text = ctx.fs->read_file(marker);
  return text && is_valid_utf8(*text) && trim_unicode(*text) == embedded_modules_version();
}

// The extracted copy in the data folder, or nothing when it cannot be had.
std::optional<std::string> extracted_builtin_dir(const platform::Context& ctx,
                                                 const CatalogueHost& host) {
  auto data = data_dir(ctx);
  if (!data) return std::nullopt;
  const std::string bundled = winpath::join(*data, "bundled-modules");
  const std::string marker = winpath::join(bundled, ".version");
  const std::string target = winpath::join(bundled, "builtin");
  if (marker_is_current(ctx, marker) && ctx.fs->exists(target)) return target;
  // A stale or partial copy goes whole, so files of an older set do not linger.
  if (ctx.fs->exists(target)) (void)ctx.fs->remove_all(target);
  if (Status s = ctx.fs->create_directories(target); !s) {
    write_diagnostic(host, "failed to create " + target + ": " + s.error());
    return std::nullopt;
  }
  if (Status s = write_tree(ctx, target); !s) {
    write_diagnostic(host, "failed to extract embedded modules to " + target + ": " + s.error());
    return std::nullopt;
  }
  // Without the marker the next load extracts again, which is all a failure costs.
  (void)ctx.fs->write_file(marker, embedded_modules_version());
  write_diagnostic(host, "extracted " + std::to_string(root_entry_count()) +
                             " embedded built-in modules to " + target);
  return target;
}

}  // namespace

std::string builtin_modules_dir(const platform::Context& ctx, const CatalogueHost& host) {
  if (host.executable_dir) {
    const std::string beside = winpath::join(*host.executable_dir, "modules");
    const std::string nested = winpath::join(beside, "builtin");
    if (ctx.fs->exists(nested)) return nested;
    if (ctx.fs->exists(beside)) return beside;
  }
  if (auto extracted = extracted_builtin_dir(ctx, host)) return *extracted;
  return winpath::join_all(host.current_dir.value_or("."), "modules", "builtin");
}

std::string user_modules_dir(const platform::Context& ctx) {
  return winpath::join(data_dir_or_fallback(ctx), "modules");
}

}  // namespace corvantix
