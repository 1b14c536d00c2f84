#pragma once
// The front-end build (the page, its script bundle, style sheet and images), carried
// inside the executable. The build generates the definition from frontend/dist.
#include "embed/asset_table.h"

namespace corvantix::embed {

const AssetTable& frontend_assets();

}  // namespace corvantix::embed
