#include "cleanup/path_safety.h"

#include <utility>
#include <variant>
#include <vector>

#include "core/winpath.h"
#include "modules/cloud_sync.h"

namespace corvantix::cleanup {

namespace {

constexpr std::string_view kAppDataRoots[] = {"\\appdata", "\\appdata\\local",
                                              "\\appdata\\locallow", "\\appdata\\roaming"};
constexpr std::string_view kProtectedChildren[] = {"microsoft", "packages", "programs",
                                                   "windowsapps"};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view without_trailing_backslashes(std::string_view text) {
  while (!text.empty() && text.back() == '\\') text.remove_suffix(1);
  return text;
}

// Whether `remainder` (a comparison form) begins with the comparison form of the
// environment value; an unset or empty value takes no part. Compared in place: a scan's
// result runs this for every item.
bool begins_with_value(std::string_view remainder, const std::optional<std::string>& value) {
  if (!value || value->empty() || remainder.size() < value->size()) return false;
  for (std::size_t i = 0; i < value->size(); ++i) {
    char c = (*value)[i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (c == '/') {
      c = '\\';
    }
    if (remainder[i] != c) return false;
  }
  return true;
}

// The AppData roots and each root's protected children, made once.
const std::vector<std::string>& critical_profile_endings() {
  static const std::vector<std::string> endings = [] {
    std::vector<std::string> out;
    for (std::string_view root : kAppDataRoots) {
      out.emplace_back(root);
      for (std::string_view child : kProtectedChildren) {
        out.push_back(std::string(root) + "\\" + std::string(child));
      }
    }
    return out;
  }();
  return endings;
}

// The last characters of those endings: a text ending in any other (every file name
// with an extension, for one) is none of them.
const std::string& critical_profile_last_characters() {
  static const std::string last = [] {
    std::string out;
    for (const std::string& ending : critical_profile_endings()) {
      if (out.find(ending.back()) == std::string::npos) out.push_back(ending.back());
    }
    return out;
  }();
  return last;
}

// The AppData roots themselves and their protected children, by the end of the text.
bool is_critical_profile_folder(std::string_view trimmed) {
  if (trimmed.empty() ||
      critical_profile_last_characters().find(trimmed.back()) == std::string::npos) {
    return false;
  }
  for (const std::string& ending : critical_profile_endings()) {
    if (trimmed.ends_with(ending)) return true;
  }
  return false;
}

// The tests on the text alone, in their fixed order.
std::optional<PathRefusal> check_text(std::string_view path, const DeletePathFacts& facts) {
  // A check runs for every item a scan offers: the form is made in room the thread keeps.
  thread_local std::string form;
  put_path_comparison_form(path, form);
  std::string_view remainder = form;
  if (remainder.size() >= 8 && remainder.starts_with("\\\\?\\unc\\")) {
    return PathRefusal{PathRefusal::NetworkPath};
  }
  if (remainder.size() >= 4 && remainder.starts_with("\\\\?\\")) remainder.remove_prefix(4);
  if (remainder.size() >= 2) {
    if (remainder.starts_with("\\\\")) return PathRefusal{PathRefusal::NetworkPath};
    if (is_ascii_letter(remainder[0]) && remainder[1] == ':' && facts.is_network_drive &&
        facts.is_network_drive(remainder[0])) {
      return PathRefusal{PathRefusal::NetworkPath};
    }
  }
  const std::string_view trimmed = without_trailing_backslashes(remainder);
  if (trimmed.size() == 2 && is_ascii_letter(trimmed[0]) && trimmed[1] == ':') {
    return PathRefusal{PathRefusal::DriveRoot};
  }
  if (begins_with_value(remainder, facts.system_root)) {
    return PathRefusal{PathRefusal::UnderSystemRoot};
  }
  for (const auto* value : {&facts.program_files, &facts.program_files_x86, &facts.program_data}) {
    if (begins_with_value(remainder, *value)) return PathRefusal{PathRefusal::UnderProgramFolders};
  }
  if (is_critical_profile_folder(trimmed)) return PathRefusal{PathRefusal::CriticalProfileFolder};
  if (auto provider = detect_cloud_provider(remainder)) {
    return PathRefusal{PathRefusal::CloudSynced, *provider};
  }
  return std::nullopt;
}

// Windows drops the dots and blanks at the end of a name ("Windows." is "Windows").
std::string_view without_trailing_dots_and_blanks(std::string_view name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
  return name;
}

// The full drive path that Windows makes of the text, or why there is none: relative
// and drive-relative texts depend on a current folder, and "\\?\" forms other than a
// drive path reach volumes and devices by names the tests do not know. Share paths
// come back unchanged (the text tests refuse them).
std::variant<std::string, PathRefusal> normalise(std::string_view path) {
  std::string text = winpath::to_backslashes(path);
  std::string_view rest = text;
  if (rest.starts_with("\\\\?\\")) {
    rest.remove_prefix(4);
    const bool drive_path =
        rest.size() >= 3 && is_ascii_letter(rest[0]) && rest[1] == ':' && rest[2] == '\\';
    if (!drive_path) return PathRefusal{PathRefusal::DevicePath};
  } else if (rest.starts_with("\\\\")) {
    return std::string(rest);
  }
  if (!(rest.size() >= 3 && is_ascii_letter(rest[0]) && rest[1] == ':' && rest[2] == '\\')) {
    return PathRefusal{PathRefusal::RelativePath};
  }
  std::vector<std::string_view> names;
  std::size_t pos = 3;
  while (pos <= rest.size()) {
    std::size_t end = rest.find('\\', pos);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view name = rest.substr(pos, end - pos);
    pos = end + 1;
    if (name == "..") {
      if (!names.empty()) names.pop_back();  // ".." above the root stays at the root
      continue;
    }
    const std::string_view kept = without_trailing_dots_and_blanks(name);
    if (!kept.empty()) names.push_back(kept);
  }
  std::string out(rest.substr(0, 3));
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.push_back('\\');
    out.append(names[i]);
  }
  return out;
}

// Whether normalise gives the text back as it is: a drive path with "\\" between its
// names, none of them empty, "." or "..", nor ending in a dot or a blank.
bool is_normal_form(std::string_view path) {
  if (!(path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == ':' && path[2] == '\\')) {
    return false;
  }
  if (path.size() == 3) return true;
  for (std::size_t pos = 3;;) {
    const std::size_t end = path.find('\\', pos);
    const std::string_view name =
        path.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (name.empty() || name.back() == '.' || name.back() == ' ' ||
        name.find('/') != std::string_view::npos) {
      return false;  // "." and ".." end in a dot
    }
    if (end == std::string_view::npos) return true;
    pos = end + 1;
  }
}

}  // namespace

std::string path_refusal_text(const PathRefusal& refusal) {
  switch (refusal.kind) {
    case PathRefusal::Empty:
      return "refused: empty path";
    case PathRefusal::DriveRoot:
      return "refused: drive root";
    case PathRefusal::UnderSystemRoot:
      return "refused: under %SystemRoot%";
    case PathRefusal::UnderProgramFolders:
      return "refused: under Program Files / ProgramData";
    case PathRefusal::CriticalProfileFolder:
      return "refused: critical profile folder (AppData root / Microsoft / Packages / Programs)";
    case PathRefusal::NetworkPath:
      return "refused: UNC / network path";
    case PathRefusal::ReparsePoint:
      return "refused: symlink or reparse point";
    case PathRefusal::CloudSynced:
      return "refused: cloud-synced (" + std::string(refusal.provider) + ")";
    case PathRefusal::RelativePath:
      return "refused: relative or drive-relative path";
    case PathRefusal::DevicePath:
      return "refused: device path";
  }
  return "refused";
}

std::optional<PathRefusal> check_delete_path(std::string_view path, const DeletePathFacts& facts) {
  if (path.empty()) return PathRefusal{PathRefusal::Empty};
  if (auto refusal = check_text(path, facts)) return refusal;

  // The tests on the text alone answer the same for the same text: a path that is in
  // its normal form already has had them.
  if (!is_normal_form(path)) {
    auto normalised = normalise(path);
    if (const auto* refusal = std::get_if<PathRefusal>(&normalised)) return *refusal;
    if (auto refusal = check_text(std::get<std::string>(normalised), facts)) return refusal;
  }

  if (!facts.is_reparse_point && !facts.final_path) return std::nullopt;
  const std::string given(path);
  if (facts.is_reparse_point && facts.is_reparse_point(given).value_or(false)) {
    return PathRefusal{PathRefusal::ReparsePoint};
  }
  // A folder on the way may be a junction: what the removal reaches is where it leads.
  if (facts.final_path) {
    if (auto resolved = facts.final_path(given)) {
      if (auto refusal = check_text(*resolved, facts)) return refusal;
    }
  }
  return std::nullopt;
}

DeletePathFacts delete_path_facts(const platform::Context& ctx, RemoteDriveQuery remote) {
  DeletePathFacts facts;
  const platform::Environment& env = *ctx.env;
  facts.system_root = env.get("SystemRoot");
  if (!facts.system_root) facts.system_root = env.get("windir");
  facts.program_files = env.get("ProgramFiles");
  facts.program_files_x86 = env.get("ProgramFiles(x86)");
  facts.program_data = env.get("ProgramData");
  facts.is_network_drive = [remote = std::move(remote)](char letter) {
    return is_network_drive(letter, remote);
  };
  const platform::FileSystem* fs = ctx.fs.get();
  facts.is_reparse_point = [fs](const std::string& path) -> std::optional<bool> {
    auto info = fs->lstat(path);
    if (!info) return std::nullopt;
    // Any reparse point, not only links: a cloud or deduplicated entry is refused too.
    return (info->attributes & platform::kAttributeReparsePoint) != 0;
  };
  facts.final_path = [fs](const std::string& path) -> std::optional<std::string> {
    auto resolved = fs->canonical(path);
    if (!resolved) return std::nullopt;
    return std::move(*resolved);
  };
  return facts;
}

bool DriveTypeCache::is_remote(char upper_letter, const RemoteDriveQuery& ask) {
  const int slot = upper_letter - 'A';
  if (slot < 0 || slot >= 26) return false;
  const std::uint8_t known = remote_[slot].load(std::memory_order_acquire);
  if (known != 0) return known == 2;
  // Two first askers may both ask the system; the later answer keeps.
  const bool answer = ask ? ask(upper_letter) : false;
  remote_[slot].store(answer ? 2 : 1, std::memory_order_release);
  return answer;
}

DriveTypeCache& drive_type_cache() {
  static DriveTypeCache cache;
  return cache;
}

bool is_network_drive(char letter, const RemoteDriveQuery& ask) {
  if (!is_ascii_letter(letter)) return false;
  const char upper = letter >= 'a' ? static_cast<char>(letter - 'a' + 'A') : letter;
  return drive_type_cache().is_remote(upper, ask);
}

RemoteDriveQuery remote_drive_query(const platform::Context& ctx) {
  const platform::Volumes* volumes = ctx.volumes.get();
  return [volumes](char upper_letter) {
    return volumes != nullptr && volumes->drive_type(upper_letter) == platform::DriveType::remote;
  };
}

}  // namespace corvantix::cleanup
