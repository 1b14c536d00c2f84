// Command lines of Run values and registry string data: program_path_from_command never
// gives an empty or untrimmed part, keeps the letters of the command, and the registry
// string decoder always gives UTF-8 without trailing NULs.
#include "core/command_line.h"

#include <string>

#include "core/text.h"
#include "fuzz_input.h"
#include "platform/registry_text.h"

using namespace corvantix;

namespace {

void check_part(const std::optional<std::string>& part, std::string_view command,
                const char* what) {
  if (!part) return;
  if (part->empty()) fuzzing::fail(what, "empty");
  if (trim_unicode(*part) != *part) fuzzing::fail(what, *part, "is not trimmed");
  if (command.find(*part) == std::string_view::npos) fuzzing::fail(what, *part, command);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzzing::as_text(data, size);
  const std::string decoded = platform::decode_registry_text(bytes, size % 2 == 0);
  if (!is_valid_utf8(decoded)) fuzzing::fail("a decoded value that is not UTF-8", decoded);
  if (!decoded.empty() && decoded.back() == '\0') fuzzing::fail("a trailing NUL kept");

  const std::string command = utf8_lossy(bytes);
  const std::optional<CommandParts> parts = program_path_from_command(command);
  if (!parts) {
    if (!trim_unicode(command).empty()) fuzzing::fail("a command without a result", command);
    return 0;
  }
  check_part(parts->program, command, "program");
  check_part(parts->arguments, command, "arguments");
  return 0;
}
