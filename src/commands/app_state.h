#pragma once
// The one shared state object of a shell mode, created at start and handed to every
// command that asks for it. It lives until the process ends. Each part that a subsystem
// uses is a type of that subsystem (or of the runtime), so the subsystems never need
// this header.
#include "modules/manifest_list.h"
#include "runtime/cancel_slot.h"
#include "runtime/exit_request.h"

namespace corvantix {

struct AppState {
  ManifestList manifests;
  runtime::CancelSlot treemap_cancel;
  runtime::CancelSlot empty_folders_cancel;
  // The shell's exit, for the command that ends the application for an update.
  runtime::ExitRequest exit_request;
};

}  // namespace corvantix
