#pragma once
// The rows of the tweaks and the privacy toggles, all background: list_tweaks,
// set_tweak, list_privacy_toggles, set_privacy_toggle. Each change is audited
// ("tweak-apply" / "tweak-revert", "privacy-harden" / "privacy-relax").
#include <vector>

#include "commands/command.h"

namespace corvantix::commands {

std::vector<CommandSpec> tweak_commands();

}  // namespace corvantix::commands
