/*
 * Turns the page's dialog options into the strings a native dialog takes. The type list and the
 * default extension both go through pattern_for, so an extension that the list leaves out is not
 * picked as the default either. dialog_start judges a path by its text and the caller's flag.
 */
#include "desktop/dialog_mapping.h"

#include <string_view>

#include "core/winpath.h"

namespace corvantix::desktop {

namespace {

// "*.ext", "*.*" for "*", or nothing for what a pattern list cannot hold.
std::optional<std::string> pattern_for(std::string_view extension) {
  while (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  // Tested first, because the check below refuses anything that holds a "*".
  if (extension == "*") return std::string("*.*");
  if (extension.empty() || extension.find_first_of(";*") != std::string_view::npos) {
    return std::nullopt;
  }
  return "*." + std::string(extension);
}

}  // namespace

std::vector<FileTypeSpec> file_type_specs(const std::vector<DialogFilter>& filters) {
  std::vector<FileTypeSpec> specs;
  for (const DialogFilter& filter : filters) {
    std::string patterns;
    for (const std::string& extension : filter.extensions) {
      std::optional<std::string> pattern = pattern_for(extension);
      if (!pattern) continue;
      if (!patterns.empty()) patterns.push_back(';');
      patterns += *pattern;
    }
    if (patterns.empty()) continue;
    specs.push_back({filter.name.empty() ? patterns : filter.name, patterns});
  }
  return specs;
}

std::string default_extension(const std::vector<DialogFilter>& filters) {
  for (const DialogFilter& filter : filters) {
    for (const std::string& extension : filter.extensions) {
      std::optional<std::string> pattern = pattern_for(extension);
      // substr(2) drops the "*." that pattern_for put in front: ".tar.gz" becomes "*.tar.gz" and
      // then "tar.gz".
      if (pattern && *pattern != "*.*") return pattern->substr(2);
    }
  }
  return {};
}

DialogStart dialog_start(const std::optional<std::string>& default_path, bool names_folder) {
  DialogStart start;
  if (!default_path || default_path->empty()) return start;
  const std::string& path = *default_path;
  // An empty path has returned above, so back() has a character to read.
  if (names_folder || winpath::is_separator(path.back())) {
    if (winpath::is_absolute(path)) start.folder = path;
    return start;
  }
  const std::string folder = winpath::parent(path);
  // A relative parent is dropped but the name is kept.
  if (winpath::is_absolute(folder)) start.folder = folder;
  start.file_name = winpath::file_name(path);
  return start;
}

}  // namespace corvantix::desktop
