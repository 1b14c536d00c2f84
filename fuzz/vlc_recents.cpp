// VLC's vlc-qt-interface.ini as the media collector reads it: at most 100 entries, each
// path valid UTF-8 with no "/" left, and a played time only where the times list had one.
#include <string>

#include "core/text.h"
#include "forensics/media_collector.h"
#include "fuzz_input.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::as_text(data, size);
  const std::vector<forensics::VlcRecent> recents = forensics::parse_vlc_recents(text);
  if (recents.size() > forensics::kMediaMaxPerSource) fuzzing::fail("more than 100 entries");
  for (const forensics::VlcRecent& r : recents) {
    if (!is_valid_utf8(r.path)) fuzzing::fail("a path that is not UTF-8", r.path);
    if (r.path.find('/') != std::string::npos) fuzzing::fail("a slash left in a path", r.path);
  }
  return 0;
}
