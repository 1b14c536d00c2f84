/*
 * Decides which file a launch may start. The elevation of the process's own token selects the
 * lookup mode, launch_program applies that mode to the program as given, and only a bare name goes
 * on to the folder search. That search builds the candidate names once and tests them folder by
 * folder, so folder order outranks extension order.
 */
#include "platform/win32/program_search.h"

#include <windows.h>

#include <vector>

#include "core/text.h"
#include "core/winpath.h"
#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace corvantix::platform::win32 {

namespace {

bool is_file(const std::string& path) {
  const DWORD a = GetFileAttributesW(to_wide(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// With the default extensions, "tool.exe" yields only itself, "tool" yields "tool.COM", "tool.EXE"
// and so on, and "app.v2" yields "app.v2" first and then "app.v2.COM" and the rest.
std::vector<std::string> candidate_names(const std::string& name, std::string_view extensions) {
  if (trim_ascii(extensions).empty()) extensions = ".COM;.EXE;.BAT;.CMD";
  std::vector<std::string> exts;
  for (const std::string& e : split_collect(extensions, ';')) {
    const std::string ext(trim_ascii(e));
    if (!ext.empty()) exts.push_back(ext);
  }
  std::vector<std::string> names;
  const std::string own = winpath::extension(name);
  if (!own.empty()) {
    names.push_back(name);
    for (const std::string& ext : exts) {
      if (eq_ignore_ascii_case(ext, "." + own)) return names;
    }
  }
  for (const std::string& ext : exts) names.push_back(name + ext);
  return names;
}

}  // namespace

std::optional<std::string> search_path(const std::string& name, std::string_view path_list,
                                       std::string_view extensions) {
  // A separator or a colon would let the name lead out of the folder it is joined to.
  if (name.empty() || name.find_first_of("\\/:") != std::string::npos) return std::nullopt;
  const std::vector<std::string> names = candidate_names(name, extensions);
  for (std::string dir : split_collect(path_list, ';')) {
    if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"')
      dir = dir.substr(1, dir.size() - 2);
    if (dir.empty() || !winpath::is_absolute(dir)) continue;
    for (const std::string& n : names) {
      std::string candidate = winpath::join(dir, n);
      if (is_file(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

ProgramLookup process_program_lookup() {
  // The token is read once, on the first call, and the answer is kept for the life of the process.
  static const ProgramLookup lookup = [] {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) {
      return ProgramLookup::full_paths_only;
    }
    const UniqueHandle token(raw);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size)) {
      return ProgramLookup::full_paths_only;
    }
    return elevation.TokenIsElevated != 0 ? ProgramLookup::full_paths_only
                                          : ProgramLookup::search_path;
  }();
  return lookup;
}

std::optional<std::string> launch_program(const std::string& program, ProgramLookup lookup,
                                          std::string_view path_list, std::string_view extensions) {
  // This test comes first because a full path is accepted in both modes; it is not checked for
  // existence here.
  if (winpath::is_drive_absolute(program)) return program;
  if (lookup == ProgramLookup::full_paths_only) return std::nullopt;
  if (program.find_first_of("\\/:") != std::string::npos) return program;
  return search_path(program, path_list, extensions);
}

}  // namespace corvantix::platform::win32
