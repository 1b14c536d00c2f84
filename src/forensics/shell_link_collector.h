#pragma once
// The shortcut collector "lnk-decoder": walks the user's Recent folder
// (%APPDATA%\Microsoft\Windows\Recent) with the forensic folder walk, decodes every
// file whose extension is "lnk" in any letter case with parse_shell_link and emits one
// "shell-link" record per shortcut. It only reads, never fails as a whole (every
// problem is a warning) and spends at most 60 s of the read's time budget.
#include <cstdint>
#include <memory>
#include <string_view>

#include "forensics/collector.h"
#include "forensics/shell_link.h"
#include "platform/context.h"

namespace corvantix::forensics {

inline constexpr std::string_view kShellLinkCollectorId = "lnk-decoder";
inline constexpr std::uint64_t kShellLinkBudgetMs = 60000;

// The record of one decoded shortcut at `path` (its file name is the secondary).
ArtifactRecord shell_link_record(const std::string& path, const ShellLink& link);

// The collect operation over explicit ports (the timeline and the benchmark call it).
ForensicResult<ReadStats> collect_shell_links(const platform::Context& ports,
                                              const CollectContext& context, RecordSink& sink);

std::shared_ptr<const ArtifactCollector> make_shell_link_collector();

}  // namespace corvantix::forensics
