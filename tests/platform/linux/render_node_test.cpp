// The GPU question the window asks before it picks WebKit's acceleration policy: device
// folders as a machine with a GPU, a machine without one and a container show them.
#include "platform/linux/render_node.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_root.h"

namespace corvantix::platform::linux_standin {
namespace {

TEST(RenderNode, IsFoundOnlyByItsName) {
  struct Case {
    const char* label;
    std::vector<std::string> entries;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"a GPU: its card and its render node", {"by-path", "card0", "renderD128"}, true},
      {"a second GPU's node alone", {"renderD129"}, true},
      {"a display device without a render node", {"card0"}, false},
      {"an empty device folder", {}, false},
  };
  for (const Case& c : cases) {
    testing::TempRoot root;
    const std::filesystem::path devices = std::filesystem::path(root.host_root()) / "dri";
    std::filesystem::create_directories(devices);
    for (const std::string& name : c.entries) std::ofstream(devices / name).put('\0');
    EXPECT_EQ(has_render_node(devices.string()), c.expected) << c.label;
  }
}

TEST(RenderNode, AMissingDeviceFolderHasNone) {
  testing::TempRoot root;
  EXPECT_FALSE(has_render_node((std::filesystem::path(root.host_root()) / "no-dri").string()));
}

}  // namespace
}  // namespace corvantix::platform::linux_standin
