#pragma once
// The worker's table of task handlers as this build has it: each feature that owns a kind
// of task adds its handler here when it lands (kinds missing here answer "<kind> is not
// available in this build").
#include "elevated/task_handlers.h"

namespace corvantix::app {

elevated::TaskHandlers built_task_handlers();

}  // namespace corvantix::app
