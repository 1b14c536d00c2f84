/*
 * Fills a target folder with the jpg and png pictures found among one Windows package's asset
 * files. The source path is built from LOCALAPPDATA, then each entry passes a size check, a read
 * and a signature check before a new file is written. Trouble with the environment, either folder
 * or the listing ends the run with an error, while trouble with a single entry skips just that
 * entry.
 */
#include "disk/spotlight.h"

#include "core/text.h"
#include "core/winpath.h"

namespace corvantix::disk {

std::string_view spotlight_picture_extension(std::string_view content) {
  if (content.starts_with("\xFF\xD8\xFF")) return "jpg";
  if (content.starts_with("\x89PNG")) return "png";
  return {};
}

Result<SpotlightExtractResult> extract_spotlight_assets(const platform::Context& ctx,
                                                        const std::string& target) {
  const platform::FileSystem& fs = *ctx.fs;
  const platform::EnvironmentLookup local = ctx.env->lookup("LOCALAPPDATA");
  if (local.not_unicode) {
    return make_error("environment variable was not valid unicode: " + *local.not_unicode);
  }
  if (!local.value) return make_error("environment variable not found");
  const std::string source = winpath::join_all(
      *local.value, "Packages", "Microsoft.Windows.ContentDeliveryManager_cw5n1h2txyewy",
      "LocalState", "Assets");
  // Checked before the target is created, so a missing source leaves no empty target folder
  // behind.
  if (!fs.stat(source)) return make_error("Spotlight assets folder not found");
  if (Status made = fs.create_directories(target); !made) return make_error(made.error());
  auto entries = fs.list_dir(source);
  if (!entries) return make_error(entries.error());

  SpotlightExtractResult result{0, target};
  for (const auto& entry : *entries) {
    const std::string path = winpath::join(source, entry.name);
    auto info = fs.stat(path);
    // The size is tested before the read, so small files are never loaded; exactly 204800 bytes
    // still passes.
    if (!info || info->is_dir || info->size < kSpotlightMinimumBytes) continue;
    auto content = fs.read_file(path);
    if (!content) continue;
    const std::string_view extension = spotlight_picture_extension(*content);
    if (extension.empty()) continue;
    const std::string name = is_valid_utf8(entry.name) ? entry.name : std::string("img");
    const std::string destination = winpath::join(target, name + "." + std::string(extension));
    // lstat looks at the entry itself, so even a link whose destination is gone counts as taken.
    if (fs.lstat(destination)) continue;
    // Created new, never opened over an existing entry: a file that appeared since the
    // check above stays as it is.
    if (fs.create_new_file(destination, *content)) ++result.copied;
  }
  return result;
}

}  // namespace corvantix::disk
