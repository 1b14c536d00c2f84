#pragma once
// Whether the machine offers a GPU to draw with: a DRM render node ("renderD128" and
// the like) in the device folder. Without one, a web view's accelerated compositing
// runs on a software GL and takes seconds for a screen it otherwise draws at once.
#include <string>

namespace corvantix::platform::linux_standin {

inline constexpr const char* kDriDevices = "/dev/dri";

// True when `devices` holds an entry whose name begins with "renderD"; a missing or
// unreadable folder has none.
bool has_render_node(const std::string& devices = kDriDevices);

}  // namespace corvantix::platform::linux_standin
