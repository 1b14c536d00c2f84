#pragma once
// The apps the user hides from the running-apps list.
#include <string_view>

#include "core/result.h"
#include "platform/context.h"
#include "platform/process_lock.h"

namespace corvantix::performance {

// Adds the normalised id unless an entry normalises to it; the file is rewritten either
// way and the "perf-exclude-add" audit line written. The error is the write's text.
Status add_excluded_app(const platform::Context& ctx, const platform::ProcessLocks& audit_locks,
                        std::string_view app_id);
// Drops every entry that normalises to the id (the others stay as stored), rewrites the
// file, writes the "perf-exclude-remove" audit line.
Status remove_excluded_app(const platform::Context& ctx, const platform::ProcessLocks& audit_locks,
                           std::string_view app_id);

}  // namespace corvantix::performance
