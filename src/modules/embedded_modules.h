#pragma once
// The built-in modules carried inside the executable. The table is generated at build
// time from modules/builtin/ (cmake/builtin_modules.cmake).
#include <cstddef>
#include <span>
#include <string_view>

namespace corvantix {

struct EmbeddedEntry {
  // Relative to the tree's root, "/" between names ("app-caches/manifest.json").
  std::string_view path;
  bool is_dir = false;
  std::string_view bytes;  // empty for a folder
};

// Depth first: each folder comes right before its own entries; the root's folders and
// every folder's entries in byte order of their names.
std::span<const EmbeddedEntry> embedded_module_tree();

// The application version the tree belongs to; the extracted copy is marked with it.
std::string_view embedded_modules_version();

}  // namespace corvantix
