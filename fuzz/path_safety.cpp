// Path normalisation and `check_delete_path` (every path a removal is handed: scan
// results, module paths, page requests). Invariant: no accepted spelling names a
// protected folder once normalised the way Windows does it ("/" as "\", "." and ".."
// resolved, the dots and blanks Windows drops at the end of a name removed, "\\?\"
// drive paths as plain ones, ASCII letters compared without case), on this system:
// SystemRoot C:\Windows, the program folders on C:, drive N: a network drive, and
// C:\Users\u\Junction a junction into C:\Windows.
#include "cleanup/path_safety.h"

#include <optional>
#include <string>
#include <vector>

#include "fuzz_input.h"

using namespace corvantix;

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The full drive path Windows makes of the text, lower-cased; empty for a path that
// is not an absolute drive path (a share, a device, a relative path).
std::optional<std::string> windows_full_path(std::string_view path) {
  std::string text(path);
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  std::string_view rest = text;
  if (rest.starts_with("\\\\?\\")) rest.remove_prefix(4);
  if (rest.size() < 3 || !is_letter(rest[0]) || rest[1] != ':' || rest[2] != '\\') {
    return std::nullopt;
  }
  std::vector<std::string> names;
  std::string_view tail = rest.substr(3);
  while (true) {
    const std::size_t end = tail.find('\\');
    std::string name(tail.substr(0, end));
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (name != ".") {
      while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
      if (!name.empty()) names.push_back(name);
    }
    if (end == std::string_view::npos) break;
    tail.remove_prefix(end + 1);
  }
  std::string out(rest.substr(0, 3));
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.push_back('\\');
    out += names[i];
  }
  return lower_ascii(out);
}

// What a removal of the path reaches: the junction leads into the Windows folder.
std::string through_links(const std::string& full) {
  const std::string junction = "c:\\users\\u\\junction";
  if (full == junction || full.starts_with(junction + "\\")) {
    return "c:\\windows" + full.substr(junction.size());
  }
  return full;
}

bool protected_place(const std::string& full) {
  if (full.size() <= 3) return true;  // a drive root
  for (const char* folder : {"c:\\windows", "c:\\program files", "c:\\programdata"}) {
    if (full.starts_with(folder)) return true;
  }
  for (const char* root :
       {"\\appdata", "\\appdata\\local", "\\appdata\\locallow", "\\appdata\\roaming"}) {
    if (full.ends_with(root)) return true;
    for (const char* child : {"microsoft", "packages", "programs", "windowsapps"}) {
      if (full.ends_with(std::string(root) + "\\" + child)) return true;
    }
  }
  return full[0] == 'n';  // the network drive
}

cleanup::DeletePathFacts facts() {
  cleanup::DeletePathFacts f;
  f.system_root = "C:\\Windows";
  f.program_files = "C:\\Program Files";
  f.program_files_x86 = "C:\\Program Files (x86)";
  f.program_data = "C:\\ProgramData";
  f.is_network_drive = [](char letter) { return letter == 'n' || letter == 'N'; };
  f.is_reparse_point = [](const std::string&) { return std::optional<bool>(false); };
  f.final_path = [](const std::string& path) -> std::optional<std::string> {
    auto full = windows_full_path(path);
    if (!full) return std::nullopt;
    return through_links(*full);
  };
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const cleanup::DeletePathFacts kFacts = facts();
  const std::string_view path = fuzzing::as_text(data, size);
  const auto refusal = cleanup::check_delete_path(path, kFacts);
  if (refusal) {
    if (cleanup::path_refusal_text(*refusal).empty()) fuzzing::fail("a refusal without text", path);
    return 0;
  }
  const auto full = windows_full_path(path);
  if (!full) fuzzing::fail("accepted a path that is not a full drive path", path);
  if (protected_place(*full)) fuzzing::fail("accepted a protected folder", path, *full);
  if (protected_place(through_links(*full)))
    fuzzing::fail("accepted a path through a junction", path);
  return 0;
}
