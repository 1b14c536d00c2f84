#pragma once
// The table the build generates from tests/fixtures/embed/dist, through the same
// generator as the front-end's.
#include "embed/asset_table.h"

namespace corvantix::embed::testing {

const AssetTable& fixture_assets();

}  // namespace corvantix::embed::testing
