#pragma once
// Reading the fixture folder the test table was made from.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "support/test_paths.h"

namespace corvantix::embed::testing {

inline std::filesystem::path fixture_dist() {
  return std::filesystem::path(::corvantix::testing::fixtures_dir()) / "embed" / "dist";
}

// Every file below the folder by key ("/" and its path with forward slashes).
inline std::map<std::string, std::string> fixture_files() {
  std::map<std::string, std::string> files;
  const auto root = fixture_dist();
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    std::ifstream in(item.path(), std::ios::binary);
    std::string key = "/";
    key += item.path().lexically_relative(root).generic_string();
    files[key] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

}  // namespace corvantix::embed::testing
