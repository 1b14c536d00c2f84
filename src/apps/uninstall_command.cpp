/*
 * Derives a silent uninstall command from an ordinary one. The text is trimmed and split into
 * program and arguments, and the program's file name alone decides which installer type applies. A
 * name of neither known type gives none, so no switches are guessed.
 */
#include "apps/uninstall_command.h"

#include "core/text.h"
#include "core/unicode_class.h"

namespace corvantix::apps {

namespace {

bool has_white_space(std::string_view text) {
  for (char32_t cp : chars_to_vec(text)) {
    if (is_white_space(cp)) return true;
  }
  return false;
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The first "{8-4-4-4-12}" span of `text`; a "{" that does not open one is passed over.
std::optional<std::string> find_product_code(const std::string& text) {
  for (std::size_t open = text.find('{'); open != std::string::npos;
       open = text.find('{', open + 1)) {
    const std::size_t close = text.find('}', open + 1);
    // 38 is both braces plus 36 characters between them. A brace with a wrong distance is skipped,
    // so in a doubled opening brace the second one can still match.
    if (close == std::string::npos || close - open + 1 != 38) continue;
    bool ok = true;
    for (std::size_t i = 1; i <= 36 && ok; ++i) {
      const char c = text[open + i];
      // Counted from the opening brace, the hyphens fall at 9, 14, 19 and 24.
      ok = (i == 9 || i == 14 || i == 19 || i == 24) ? c == '-' : is_hex(c);
    }
    if (ok) return text.substr(open, 38);
  }
  return std::nullopt;
}

// Expects a lower-case name. unins000.exe passes; unins.exe has no digits and uninstall.exe has a
// letter after the prefix, so both fail.
bool is_inno_uninstaller(std::string name) {
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".exe") == 0)
    name.resize(name.size() - 4);
  if (name.size() <= 5 || name.compare(0, 5, "unins") != 0) return false;
  for (std::size_t i = 5; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

}  // namespace

// Expects leading white space to be trimmed already; otherwise an unquoted command gives an empty
// program.
CommandParts split_uninstall_command(std::string_view command) {
  if (!command.empty() && command.front() == '"') {
    const std::size_t close = command.find('"', 1);
    if (close != std::string_view::npos) {
      return {std::string(command.substr(1, close - 1)),
              trim_start_white_space(command.substr(close + 1))};
    }
  }
  const std::vector<char32_t> chars = chars_to_vec(command);
  std::size_t cut = 0;
  while (cut < chars.size() && !is_white_space(chars[cut])) ++cut;
  const auto middle = chars.begin() + static_cast<std::ptrdiff_t>(cut);
  return {string_from_chars({chars.begin(), middle}),
          trim_start_white_space(string_from_chars({middle, chars.end()}))};
}

std::optional<std::string> synthesize_quiet_uninstall(std::string_view uninstall_string) {
  const std::string s = trim_unicode(uninstall_string);
  if (s.empty()) return std::nullopt;
  const CommandParts parts = split_uninstall_command(s);
  if (parts.program.empty()) return std::nullopt;
  const std::size_t slash = parts.program.find_last_of("\\/");
  const std::string name =
      ascii_lower(slash == std::string::npos ? parts.program : parts.program.substr(slash + 1));
  // Quoted for any white space, not only spaces: a program holding a tab would be cut
  // there again when the command is started.
  const std::string program =
      has_white_space(parts.program) ? "\"" + parts.program + "\"" : parts.program;

  if (name == "msiexec" || name == "msiexec.exe") {
    const std::optional<std::string> code = find_product_code(ascii_upper(parts.rest));
    if (!code) return std::nullopt;
    // Only the product code is kept from the old arguments, so MsiExec.exe /I{code} becomes an
    // uninstall with /X{code} and not a repair or change dialog.
    return program + " /X" + *code + " /quiet /norestart";
  }
  if (is_inno_uninstaller(name)) {
    // The command's own arguments stay in front of the added switches.
    const std::string rest = trim_unicode(parts.rest);
    constexpr std::string_view kSwitches = " /VERYSILENT /NORESTART /SUPPRESSMSGBOXES";
    return rest.empty() ? program + std::string(kSwitches)
                        : program + " " + rest + std::string(kSwitches);
  }
  return std::nullopt;
}

}  // namespace corvantix::apps
