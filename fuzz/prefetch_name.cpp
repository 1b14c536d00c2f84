// File names of the Prefetch folder ("NOTEPAD.EXE-1A2B3C4D.pf"), which any program that
// runs shapes through its own name. A name that parses has a program, a dash, eight
// hex digits and the extension; its parts give the name back and parse the same.
#include <string>

#include "forensics/prefetch_collector.h"
#include "fuzz_input.h"

using namespace corvantix;

namespace {

bool is_upper_hex(const std::string& text) {
  if (text.size() != 8) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name = fuzzing::as_text(data, size);
  const bool listed = forensics::is_prefetch_file_name(name);
  if (listed && !name.ends_with(".pf")) fuzzing::fail("a listed name without .pf", name);
  const auto parsed = forensics::parse_prefetch_name(name);
  if (!parsed || !listed) return 0;
  if (parsed->program.empty()) fuzzing::fail("a parsed name without its program", name);
  if (!is_upper_hex(parsed->hash)) fuzzing::fail("a hash that is not 8 hex digits", name);
  if (!name.starts_with(parsed->program + "-"))
    fuzzing::fail("the program is not the name's start", name, parsed->program);
  const std::string rebuilt = parsed->program + "-" + parsed->hash + ".pf";
  const auto again = forensics::parse_prefetch_name(rebuilt);
  if (!again || !(*again == *parsed))
    fuzzing::fail("a rebuilt name parses otherwise", name, rebuilt);
  return 0;
}
