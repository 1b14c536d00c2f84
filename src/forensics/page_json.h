#pragma once
// The JSON text of a page, written and read in one pass with no value tree: the answer
// of read_forensic_artifact_page, and the message of the elevated worker's
// readForensic result. Both roads carry the same text.
#include <string>
#include <string_view>

#include "core/result.h"
#include "forensics/artifact_record.h"

namespace corvantix::forensics {

// Compact JSON, keys in declared order, every key written (absent as null, no
// timestamps as {}). A path value that is not valid Unicode stops the writing:
// "path contains invalid UTF-8 characters", and no text at all. Other texts that are
// not valid UTF-8 are written with U+FFFD in place of each bad sequence.
Result<std::string> write_forensic_page_json(const Wire& page);
Result<std::string> write_forensic_page_json(const WirePage& page);

// Reads one page (records as RecordWire) and nothing but white space after it. Unknown
// keys are skipped with their values, a key given twice is refused, enumeration texts
// must match exactly; failures read like "missing field `recordId` at line 1 column 42".
Result<WirePage> parse_wire_page(std::string_view text);

inline constexpr std::string_view kInvalidPathText = "path contains invalid UTF-8 characters";

}  // namespace corvantix::forensics
