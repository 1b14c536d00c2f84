/*
 * Splits a command by trying three readings in turn: a closed leading quote, an ".exe" that ends a
 * word, and the first white space. The first reading that fits decides, and a half that turns out
 * blank is reported as none. The offsets are byte positions in one trimmed copy of the command,
 * and the parts handed back are copies of their own.
 */
#include "core/command_line.h"

#include <utility>
#include <vector>

#include "core/text.h"
#include "core/unicode_class.h"

namespace corvantix {

namespace {

std::optional<std::string> non_empty_trimmed(std::string_view text) {
  std::string trimmed = trim_unicode(text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

bool is_ascii_space_byte(char c) {
  return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

// Byte offset and length of the first White_Space code point, or none.
std::optional<std::pair<std::size_t, std::size_t>> first_white_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::vector<char32_t> cps = chars_to_vec(text.substr(i, length));
    // The length goes back with the offset because white space can take several bytes: a no-break
    // space is C2 A0, length 2.
    if (cps.size() == 1 && is_white_space(cps[0])) return std::pair{i, length};
    i += length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<CommandParts> program_path_from_command(std::string_view command) {
  const std::string text = trim_unicode(command);
  if (text.empty()) return std::nullopt;
  std::string_view rest(text);

  if (rest.front() == '"') {
    // Without a closing quote the text goes on to the readings below, with the opening quote still
    // in it.
    if (const std::size_t close = rest.find('"', 1); close != std::string_view::npos) {
      return CommandParts{non_empty_trimmed(rest.substr(1, close - 1)),
                          non_empty_trimmed(rest.substr(close + 1))};
    }
  }

  // A folder named like a program ("tools.exe\run.exe") does not end the path: only an
  // ".exe" at the end or before white space does.
  const std::string lower = ascii_lower(rest);
  // Lowering ASCII letters changes no lengths, so an offset found in `lower` is also right in
  // `rest`.
  for (std::size_t at = lower.find(".exe"); at != std::string::npos;
       at = lower.find(".exe", at + 1)) {
    const std::size_t end = at + 4;
    // In "C:\My App\run.exe /s" the match is at 13 and `end` is 17, so the blank inside the folder
    // name does not cut the path.
    if (end == lower.size() || is_ascii_space_byte(lower[end])) {
      return CommandParts{non_empty_trimmed(rest.substr(0, end)),
                          non_empty_trimmed(rest.substr(end))};
    }
  }

  const auto space = first_white_space(rest);
  if (!space) return CommandParts{std::string(rest), std::nullopt};
  return CommandParts{std::string(rest.substr(0, space->first)),
                      non_empty_trimmed(rest.substr(space->first + space->second))};
}

}  // namespace corvantix
