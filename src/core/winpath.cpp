/*
 * Takes Windows paths apart, joins them and compares them purely as text, without asking the file
 * system. Both slashes are read as separators, while joining inserts a backslash. The two
 * comparisons first bring both sides to one form through normalised; the splitting functions keep
 * the letters as given.
 */
#include "core/winpath.h"

#include "core/text.h"

namespace corvantix::winpath {

bool is_separator(char c) { return c == '\\' || c == '/'; }

static bool has_drive(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' &&
         ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

bool is_drive_absolute(std::string_view p) {
  return p.size() >= 3 && has_drive(p) && is_separator(p[2]);
}

bool is_absolute(std::string_view p) {
  if (is_drive_absolute(p)) return true;
  return p.size() >= 2 && is_separator(p[0]) && is_separator(p[1]);
}

std::string join(std::string_view base, std::string_view rest) {
  std::string out;
  append_joined(out, base, rest);
  return out;
}

void append_joined(std::string& out, std::string_view base, std::string_view rest) {
  // The empty case must leave here, since base.back() below needs at least one character.
  if (base.empty() || is_absolute(rest)) {
    out.append(rest);
    return;
  }
  while (!rest.empty() && is_separator(rest.front())) rest.remove_prefix(1);
  // `base` and `rest` must not view into `out`: this call can move its buffer.
  out.reserve(out.size() + base.size() + 1 + rest.size());
  out.append(base);
  // An empty `rest` still gets the separator, so "C:\a" joined with "" gives "C:\a\".
  if (!is_separator(base.back())) out.push_back('\\');
  out.append(rest);
}

std::string parent(std::string_view p) {
  size_t end = p.size();
  while (end > 0 && is_separator(p[end - 1])) --end;
  size_t pos = p.substr(0, end).find_last_of("\\/");
  // With trailing separators ignored, "C:\" has none left, so the parent of a drive root is empty.
  if (pos == std::string_view::npos) return {};
  std::string_view head = p.substr(0, pos);
  // Keep the separator of a drive root: parent of "C:\x" is "C:\".
  if (head.size() == 2 && has_drive(head)) return std::string(p.substr(0, pos + 1));
  // Drops doubled separators: "C:\a\\b" is cut to "C:\a\" and then to "C:\a".
  while (head.size() > 1 && is_separator(head.back()) && !(head.size() == 2)) {
    head.remove_suffix(1);
  }
  return std::string(head);
}

std::string file_name(std::string_view p) {
  size_t pos = p.find_last_of("\\/");
  std::string_view name = pos == std::string_view::npos ? p : p.substr(pos + 1);
  // A bare "C:" names a drive, not a file.
  if (name.size() == 2 && has_drive(name)) return {};
  return std::string(name);
}

std::string extension(std::string_view p) {
  std::string name = file_name(p);
  size_t dot = name.rfind('.');
  // A leading dot belongs to the name, so ".profile" has no extension.
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

std::string to_backslashes(std::string_view p) {
  std::string out(p);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::vector<std::string> components(std::string_view p) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && is_separator(p[i])) ++i;
    size_t start = i;
    while (i < p.size() && !is_separator(p[i])) ++i;
    if (i > start) out.emplace_back(p.substr(start, i - start));
  }
  return out;
}

static std::string normalised(std::string_view p) {
  std::string out = ascii_lower(to_backslashes(p));
  while (out.size() > 1 && out.back() == '\\') out.pop_back();
  return out;
}

bool same_path(std::string_view a, std::string_view b) { return normalised(a) == normalised(b); }

bool is_within(std::string_view path, std::string_view folder) {
  std::string p = normalised(path);
  std::string f = normalised(folder);
  if (p == f) return true;
  // The closing separator stops "c:\database" from counting as inside "c:\data".
  if (!f.empty() && f.back() != '\\') f.push_back('\\');
  return p.size() > f.size() && p.compare(0, f.size(), f) == 0;
}

}  // namespace corvantix::winpath
