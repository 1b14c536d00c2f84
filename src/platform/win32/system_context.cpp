/*
 * Builds a Context, fills its ports with the Win32 implementations and hands ownership to the
 * caller, who must keep it alive while objects holding a reference to it are in use.
 */
#include "platform/context.h"
#include "platform/win32/ports.h"

namespace corvantix::platform {

std::unique_ptr<Context> make_system_context() {
  auto ctx = std::make_unique<Context>();
  ctx->fs = win32::make_file_system();
  ctx->folders = win32::make_known_folders();
  ctx->env = win32::make_environment();
  ctx->processes = win32::make_process_launcher();
  ctx->powershell = win32::make_powershell();
  ctx->clock = win32::make_clock();
  ctx->random = win32::make_random();
  ctx->hashing = win32::make_hashing();
  ctx->volumes = win32::make_volumes();
  return ctx;
}

}  // namespace corvantix::platform
