/*
 * Walks a folder until the first matching name; the error_code overloads make a folder that cannot
 * be opened answer false instead of throwing.
 */
#include "platform/linux/render_node.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace corvantix::platform::linux_standin {

bool has_render_node(const std::string& devices) {
  std::error_code error;
  std::filesystem::directory_iterator entry(devices, error);
  if (error) return false;
  for (; entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    if (error) return false;
    if (std::string_view(entry->path().filename().native()).starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace corvantix::platform::linux_standin
