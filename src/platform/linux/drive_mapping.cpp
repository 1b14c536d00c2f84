// The one place where Windows paths become host paths and back (as Wine maps its
// drives): C: and the other letters are folders of the stand-in root, Z: is "/".
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "core/text.h"
#include "core/winpath.h"
#include "platform/linux/host_env.h"
#include "platform/linux/standin.h"

namespace corvantix::platform::linux_standin {

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool has_drive(std::string_view p) { return p.size() >= 2 && p[1] == ':' && is_letter(p[0]); }

std::string join_host(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out = dir;
  if (out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

bool host_entry_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Windows names ignore case: the entry of `dir` that matches `name` when ASCII case is
// folded. Of several (a case-sensitive host can hold "a" and "A"), the smallest by bytes.
std::optional<std::string> find_ignoring_case(const std::string& dir, const std::string& name) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.empty() ? "." : dir.c_str()), ::closedir);
  if (!d) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* e = ::readdir(d.get())) {
    std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (!eq_ignore_ascii_case(entry, name)) continue;
    if (!best || entry < *best) best = std::string(entry);
  }
  return best;
}

// Components with "." dropped and ".." applied lexically, as Windows does before the
// file system sees the path. An absolute path never climbs above its drive root.
std::vector<std::string> normalised_components(std::string_view rest, bool absolute) {
  std::vector<std::string> out;
  for (auto& c : winpath::components(rest)) {
    if (c == ".") continue;
    if (c == "..") {
      if (!out.empty() && out.back() != "..") {
        out.pop_back();
      } else if (!absolute) {
        out.push_back(c);
      }
      continue;
    }
    out.push_back(std::move(c));
  }
  return out;
}

std::string strip_trailing_slashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::optional<std::string> drive_form(const std::string& root, const std::string& host_path) {
  if (root.empty()) return std::nullopt;
  std::string prefix = root == "/" ? root : root + "/";
  if (host_path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::string_view tail = std::string_view(host_path).substr(prefix.size());
  size_t slash = tail.find('/');
  std::string_view first = tail.substr(0, slash);
  // Only the upper-case letters that to_host produces are drives; Z: is the host's "/".
  if (first.size() != 1 || first[0] < 'A' || first[0] > 'Y') return std::nullopt;
  std::string out{first[0], ':', '\\'};
  if (slash != std::string_view::npos) out += winpath::to_backslashes(tail.substr(slash + 1));
  return out;
}

}  // namespace

std::string default_root() {
  if (auto r = host_getenv("CORVANTIX_WINROOT"); r && !r->empty()) return *r;
  std::string data;
  if (auto x = host_getenv("XDG_DATA_HOME"); x && !x->empty() && x->front() == '/') {
    data = *x;
  } else {
    std::string home = host_getenv("HOME").value_or("");
    if (home.empty()) {
      passwd pw;
      passwd* found = nullptr;
      std::vector<char> buf(16384);
      if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found) {
        home = found->pw_dir;
      }
    }
    data = strip_trailing_slashes(home) + "/.local/share";
  }
  return strip_trailing_slashes(data) + "/corvantix/winroot";
}

namespace {

// The host folder a Windows path starts from and its names below it, as written.
struct HostSpelling {
  std::string base;
  std::vector<std::string> comps;
};

HostSpelling host_spelling(const std::string& host_root, const std::string& windows_path) {
  std::string_view p = windows_path;
  std::string unc_storage;
  // "\\?\C:\x" and "\\.\C:\x" name the same file as "C:\x"; "\\?\UNC\s\x" is "\\s\x".
  if (p.size() >= 4 && winpath::is_separator(p[0]) && winpath::is_separator(p[1]) &&
      (p[2] == '?' || p[2] == '.') && winpath::is_separator(p[3])) {
    std::string_view rest = p.substr(4);
    if (has_drive(rest)) {
      p = rest;
    } else if (starts_with_ignore_ascii_case(rest, "UNC") && rest.size() > 3 &&
               winpath::is_separator(rest[3])) {
      unc_storage = "\\\\" + std::string(rest.substr(4));
      p = unc_storage;
    }
  }

  std::string root = strip_trailing_slashes(host_root);
  std::string base;
  std::string_view rest;
  if (has_drive(p)) {
    char letter = p[0] >= 'a' ? static_cast<char>(p[0] - 'a' + 'A') : p[0];
    base = letter == 'Z' ? std::string("/") : join_host(root, std::string(1, letter));
    rest = p.substr(2);
  } else if (p.size() >= 2 && winpath::is_separator(p[0]) && winpath::is_separator(p[1])) {
    // No network here: shares live in the root's "UNC" folder, where nothing is found.
    base = join_host(root, "UNC");
    rest = p.substr(2);
  } else if (!p.empty() && winpath::is_separator(p[0])) {
    base = join_host(root, "C");  // rooted on the current drive, which is always C:
    rest = p;
  } else {
    rest = p;  // relative: stays relative to the working folder
  }

  bool absolute = !base.empty();
  std::vector<std::string> comps = normalised_components(rest, absolute);
  return {std::move(base), std::move(comps)};
}

std::string exact_spelling(const HostSpelling& spelling) {
  std::string exact = spelling.base;
  for (const auto& c : spelling.comps) exact = join_host(exact, c);
  return exact;
}

}  // namespace

std::string to_host_as_written(const std::string& host_root, const std::string& windows_path) {
  return exact_spelling(host_spelling(host_root, windows_path));
}

std::string to_host(const std::string& host_root, const std::string& windows_path) {
  const HostSpelling spelling = host_spelling(host_root, windows_path);
  const std::vector<std::string>& comps = spelling.comps;
  std::string exact = exact_spelling(spelling);
  if (comps.empty() || host_entry_exists(exact)) return exact;

  std::string cur = spelling.base;
  bool missing = false;
  for (const auto& c : comps) {
    std::string next = join_host(cur, c);
    if (!missing && !host_entry_exists(next)) {
      if (auto found = find_ignoring_case(cur, c)) {
        next = join_host(cur, *found);
      } else {
        missing = true;  // nothing below a missing folder can exist
      }
    }
    cur = std::move(next);
  }
  return cur;
}

std::string from_host(const std::string& host_root, const std::string& host_path) {
  if (host_path.empty()) return {};
  if (host_path.front() != '/') return winpath::to_backslashes(host_path);
  std::string path;
  for (char c : host_path) {
    if (c == '/' && !path.empty() && path.back() == '/') continue;
    path.push_back(c);
  }
  path = strip_trailing_slashes(path);

  std::string root = strip_trailing_slashes(host_root);
  if (auto d = drive_form(root, path)) return *d;
  // Resolved host paths (canonical) spell the root without its links.
  if (char* real = ::realpath(root.c_str(), nullptr)) {
    std::string resolved = real;
    std::free(real);
    if (resolved != root) {
      if (auto d = drive_form(resolved, path)) return *d;
    }
  }
  return "Z:\\" + winpath::to_backslashes(std::string_view(path).substr(1));
}

}  // namespace corvantix::platform::linux_standin
