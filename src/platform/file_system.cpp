/*
 * Supplies the default lookup of many entries in one folder: one lstat per name, a failure filling
 * only that name's slot.
 */
#include "platform/file_system.h"

#include "core/winpath.h"

namespace corvantix::platform {

std::vector<Result<FileInfo>> FileSystem::lstat_entries(
    const std::string& folder, const std::vector<std::string_view>& names) const {
  std::vector<Result<FileInfo>> out;
  out.reserve(names.size());
  for (std::string_view name : names) out.push_back(lstat(winpath::join(folder, name)));
  return out;
}

}  // namespace corvantix::platform
