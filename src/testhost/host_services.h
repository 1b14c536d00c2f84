#pragma once
// What every connection of the test host shares: one command table, state and runtime,
// as the window has them, the ports, the run's access rule and the page's files.
#include <memory>

#include "commands/command_table.h"
#include "embed/asset_table.h"
#include "testhost/routes.h"

namespace corvantix {
struct AppState;
namespace platform {
struct Context;
}
namespace runtime {
class Runtime;
}
}  // namespace corvantix

namespace corvantix::testhost {

struct HostServices {
  const commands::CommandTable& table;
  std::shared_ptr<AppState> state;
  runtime::Runtime& runtime;
  platform::Context& ctx;
  HostAccess access;
  const embed::AssetTable& assets;
};

}  // namespace corvantix::testhost
