#pragma once
// The engine of modules whose engine is "duplicates": it walks the rule's folders, finds
// files with identical content, keeps the most recently modified copy of each set and
// reports the other copies, each naming the kept one in its meta ("keeper").
//
// Files are compared only within one size, then by a fingerprint of at most three 64 KiB
// samples, and only files whose size and fingerprint agree are read whole; copies are
// grouped by the SHA-256 of their whole content. One file reached twice (overlapping
// roots, hard links, two spellings of one folder) is one candidate, judged by its file
// identity, so a file is never reported as a copy of itself.
#include "modules/duplicate_stages.h"
#include "modules/manifest.h"
#include "modules/scan_item.h"
#include "platform/context.h"

namespace corvantix {

// Never fails: what cannot be read is left out. Polls the thread's cancel flag once per
// walked entry; a cancel ends the walk and the files collected so far are compared.
ScanResult run_duplicates_engine(const platform::Context& ctx, const Manifest& manifest);
ScanResult run_duplicates_engine(const platform::Context& ctx, const Manifest& manifest,
                                 const FileChunkReader& reader);

}  // namespace corvantix
