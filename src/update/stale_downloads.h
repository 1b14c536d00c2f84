#pragma once
// The start-up clean-up of download files that earlier runs left in the temporary
// folder: older than a day, or younger with an owner process that has ended.
#include "platform/context.h"
#include "platform/process_table.h"

namespace corvantix::update {

void clean_stale_update_downloads(const platform::Context& ctx,
                                  const platform::ProcessTable& processes);

}  // namespace corvantix::update
