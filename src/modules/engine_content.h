#pragma once
// The engine of modules whose engine is "content": it walks the rule's folders, reads
// each text file that passes the globs and limits whole, and reports those whose text
// matches the rule's pattern (see content_regex.h), in walk order.
#include <functional>
#include <string_view>

#include "modules/manifest.h"
#include "modules/scan_item.h"
#include "platform/context.h"

namespace corvantix {

struct ContentEngineOptions {
  // Receives each diagnostic line, line feed included; unset: standard error. Only a
  // build without a regular-expression library writes one.
  std::function<void(std::string_view line)> diagnostic;
};

// Never fails: a pattern that does not compile gives an empty result; a root, folder or
// file that cannot be read is passed over. Polls the thread's cancel flag before each
// walked entry and returns what was found until then.
ScanResult run_content_engine(const platform::Context& ctx, const Manifest& manifest,
                              const ContentEngineOptions& options = {});

// Two or more zero bytes among the first 4096 bytes.
bool looks_binary(std::string_view content);

}  // namespace corvantix
