/*
 * Looks directly below the application data folders for ones that no installed program accounts
 * for and that are old and large enough to report. The link between the two sides is
 * normalize_app_name: names and publishers of the Uninstall entries go through it into a set, and
 * each folder name goes through it before being sought there. The tests on name and age come
 * before the size measurement, which has to walk the whole folder. The findings are returned
 * largest first.
 */
#include "apps/leftover_folders.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <set>

#include "apps/app_name.h"
#include "core/text.h"
#include "core/winpath.h"
#include "modules/duplicate_stages.h"

namespace corvantix::apps {

namespace {

// Compared whole with a normalised folder name, so a new row must be written the way
// normalize_app_name returns it. The row "edge" does not cover a folder whose key is "edgetool".
constexpr std::string_view kSkipNames[] = {"microsoft",
                                           "windows",
                                           "windowspowershell",
                                           "powershell",
                                           "packages",
                                           "programs",
                                           "temp",
                                           "tmp",
                                           "virtualstore",
                                           "iconcachedb",
                                           "history",
                                           "spelling",
                                           "diagnostics",
                                           "comms",
                                           "connecteddevicesplatform",
                                           "publishingwizard",
                                           "speech",
                                           "speechonecore",
                                           "ms",
                                           "msbuild",
                                           "package",
                                           "publishedfiles",
                                           "deviceaccess",
                                           "fonts",
                                           "google",
                                           "mozilla",
                                           "chromium",
                                           "edge",
                                           "operasoftware",
                                           "vivaldi",
                                           "brave",
                                           "tor",
                                           "onedrive",
                                           "onedriveconsumer",
                                           "onedrivecommercial",
                                           "crashdumps",
                                           "watson",
                                           "windowsdefender",
                                           "windowsapps",
                                           "spotify"};

bool is_skipped(const std::string& key) {
  return std::find(std::begin(kSkipNames), std::end(kSkipNames), key) != std::end(kSkipNames);
}

// Trimmed first, since a leading blank would otherwise end the word at once and give an empty
// result. Only ASCII white space ends a word.
std::string first_word_of(std::string_view text) {
  const std::string trimmed = trim_unicode(text);
  const std::size_t end = trimmed.find_first_of(" \t\r\n\f\v");
  return end == std::string::npos ? trimmed : trimmed.substr(0, end);
}

// Drops empty keys and those of one or two bytes, so such a short folder name is never taken as
// belonging to an installed program.
void add_token(std::set<std::string>& tokens, std::string token) {
  if (token.size() > 2) tokens.insert(std::move(token));
}

// Full text and first word are entered separately, for the name as for the publisher: an installed
// "Sample Editor" also accounts for a folder called just "Sample".
std::set<std::string> known_app_tokens(const std::vector<InstalledApp>& apps) {
  std::set<std::string> tokens;
  for (const InstalledApp& app : apps) {
    add_token(tokens, normalize_app_name(app.name));
    add_token(tokens, normalize_app_name(first_word_of(app.name)));
    if (app.publisher) {
      add_token(tokens, normalize_app_name(*app.publisher));
      add_token(tokens, normalize_app_name(first_word_of(*app.publisher)));
    }
  }
  return tokens;
}

std::int64_t now_unix(const platform::Context& ctx) {
  const auto since = ctx.clock->now().time_since_epoch();
  // With a clock before 1970 the time becomes 0. Folders modified a day or more after the epoch
  // then have a negative age and are not reported.
  if (since.count() < 0) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

std::string leftover_reason(std::int64_t age) {
  return "no installed app matches; " + std::to_string(age) + " day" + (age == 1 ? "" : "s") +
         " since last modified";
}

}  // namespace

// The 64-bit hash has at most 16 hex digits, which fit the buffer with the terminator. It is taken
// over the exact bytes of the path, so the same folder keeps its id between runs while another
// spelling normally gets a different one.
std::string leftover_id(std::string_view path) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%llx",
                static_cast<unsigned long long>(fnv1a(kFnvOffsetBasis, path)));
  return buffer;
}

// Unlike folder_size, the cap here counts folders, including the starting one, and not files. Once
// it is reached the remaining folders are left unread, so the result can be lower than the real
// size.
std::uint64_t measure_folder_size(const platform::Context& ctx, const std::string& folder,
                                  std::uint64_t folder_cap) {
  std::vector<std::string> stack{folder};
  std::uint64_t total = 0;
  std::uint64_t read = 0;
  while (!stack.empty() && read < folder_cap) {
    const std::string current = std::move(stack.back());
    stack.pop_back();
    // Counted before listing, so folders that cannot be read use up the cap as well.
    ++read;
    auto entries = ctx.fs->list_dir(current);
    if (!entries) continue;
    for (const platform::DirEntry& entry : *entries) {
      // Junctions are reparse points too; entering one could leave the tree or circle back into
      // it. Files with the attribute are not counted either.
      if ((entry.info.attributes & platform::kAttributeReparsePoint) != 0 ||
          entry.info.is_symlink) {
        continue;
      }
      if (entry.info.is_dir) {
        stack.push_back(winpath::join(current, entry.name));
      } else {
        // The room left below the maximum limits each addition, so the total stops there instead
        // of wrapping to a small number.
        const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - total;
        total += std::min(room, entry.info.size);
      }
    }
  }
  return total;
}

std::vector<LeftoverFolder> find_leftover_folders(const platform::Context& ctx,
                                                  const platform::Registry& registry,
                                                  std::optional<std::int64_t> min_age_days,
                                                  std::span<const UninstallRoot> uninstall_roots) {
  // A negative age is raised to 0, while a missing one takes the default.
  const std::int64_t min_age =
      std::max<std::int64_t>(0, min_age_days.value_or(kDefaultLeftoverAgeDays));
  // Read once, so all ages are measured from the same moment.
  const std::int64_t now = now_unix(ctx);
  const std::set<std::string> tokens =
      known_app_tokens(list_uninstall_entries(registry, uninstall_roots));

  std::vector<std::string> roots;
  for (const char* variable : {"LOCALAPPDATA", "APPDATA", "ProgramData"}) {
    if (auto value = ctx.env->get(variable); value && !value->empty()) roots.push_back(*value);
  }
  // LocalLow has no environment variable of its own and is derived as a sibling of the Local
  // folder. It becomes a root only if it is a real folder and not a link.
  if (auto local = ctx.env->get("LOCALAPPDATA"); local && !local->empty()) {
    const std::string low = winpath::join(winpath::parent(*local), "LocalLow");
    if (auto info = ctx.fs->lstat(low); info && info->is_dir && !info->is_symlink) {
      roots.push_back(low);
    }
  }

  std::vector<LeftoverFolder> found;
  for (const std::string& root : roots) {
    auto entries = ctx.fs->list_dir(root);
    if (!entries) continue;
    for (const platform::DirEntry& entry : *entries) {
      // Has to come before stat, which would report on the target of the link.
      if (entry.info.is_symlink) continue;
      const std::string path = winpath::join(root, entry.name);
      auto info = ctx.fs->stat(path);
      if (!info || !info->is_dir) continue;
      if (!is_valid_utf8(entry.name)) continue;
      const std::string key = normalize_app_name(entry.name);
      // A name that normalises to nothing cannot be matched with any program, so it is left out
      // rather than reported.
      if (key.empty() || is_skipped(key) || tokens.contains(key)) continue;
      const auto since = info->modified.time_since_epoch();
      // A modification time at or before the epoch is no usable date and would otherwise show up
      // as an age of decades.
      if (since < std::chrono::seconds(1)) continue;
      const std::int64_t mtime = std::chrono::duration_cast<std::chrono::seconds>(since).count();
      // Whole days, rounded towards zero: 172,799 seconds are 1 day. A folder dated a day or more
      // ahead of the clock gets a negative age and fails even with a minimum of 0.
      const std::int64_t age = (now - mtime) / 86'400;
      if (age < min_age) continue;
      const std::uint64_t size = measure_folder_size(ctx, path);
      if (size < kLeftoverMinBytes) continue;
      // Both conditions must hold, and the age margin is added to the requested minimum, so asking
      // for older folders raises this bar too. The sum stays small because `min_age` is at most
      // `age` here.
      const bool medium = size >= kLeftoverMediumBytes && age >= min_age + kLeftoverMediumAgeMargin;
      // The entry's name has been checked as UTF-8, but the root from the environment has not. The
      // id is made from this same text, so it belongs to the path as reported.
      const std::string text = utf8_lossy(path);
      found.push_back({leftover_id(text),
                       entry.name,
                       {text},
                       size,
                       mtime,
                       medium ? "medium" : "low",
                       leftover_reason(age)});
    }
  }
  // Folders of equal size keep the order of the roots and, within a root, that of its listing.
  std::stable_sort(found.begin(), found.end(),
                   [](const LeftoverFolder& a, const LeftoverFolder& b) {
                     return a.total_size_bytes > b.total_size_bytes;
                   });
  return found;
}

}  // namespace corvantix::apps
