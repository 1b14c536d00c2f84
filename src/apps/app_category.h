#pragma once
#include <string_view>

#include "apps/installed_app.h"

namespace corvantix::apps {

// From the display name (trimmed of white space by the caller) and whether the entry
// names a parent product: "driver" for Windows driver packages, "runtime" for
// frameworks, redistributables and SDKs, "component" for parts, updaters and installer
// helpers of another product, "app" otherwise. The first rule that matches decides.
AppCategory classify_app_category(std::string_view trimmed_name, bool has_parent);

}  // namespace corvantix::apps
