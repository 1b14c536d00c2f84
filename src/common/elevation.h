#pragma once
// Whether the process runs with administrator rights.
#include "platform/context.h"

namespace corvantix {

// Asked once per process (through the process-wide context) and kept: the first
// caller runs the PowerShell query, concurrent first callers wait for its answer.
// False when PowerShell cannot answer. Where the elevation port knows the answer itself
// (the Linux stand-in, true only in the children it starts as elevated) that answer counts.
bool is_process_elevated();

// The query itself: true only when PowerShell answers "true" in any letter case.
bool query_process_elevated(const platform::Context& ctx);

}  // namespace corvantix
