/*
 * Judges the values a task carries before it runs, and yields a refusal text or nothing.
 * validate_elevated_task picks the check overload for the task's type, and the overloads share
 * small length and character helpers. Driver names and device instance ids are judged on a trimmed
 * copy that is then discarded, so a caller must pass the accepted task through prepared_for_run
 * before handing it to a handler.
 */
#include "elevated/task_validation.h"

#include "core/text.h"
#include "elevated/health_shell.h"
#include "forensics/request_validation.h"

namespace corvantix::elevated {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char c) { return is_ascii_letter(c) || is_ascii_digit(c); }

// Empty text fails too, so callers may use front() after this has passed.
bool length_within(std::string_view text, std::size_t most) {
  return !text.empty() && text.size() <= most;
}

// True for empty text, so a caller that needs at least one character must check the length as
// well.
template <class Allowed>
bool all_of(std::string_view text, Allowed allowed) {
  for (char c : text) {
    if (!allowed(c)) return false;
  }
  return true;
}

bool is_id_char(char c) { return is_ascii_alnum(c) || c == '-' || c == '_'; }

using Refusal = std::optional<std::string>;

Refusal check(const CreateRestorePoint& t) {
  if (!length_within(t.description, 240)) return "Invalid restore point description length";
  return std::nullopt;
}
Refusal check(const RemoveAppxAllUsers& t) {
  if (!length_within(t.bloatware_id, 128)) return "Invalid bloatware id length";
  return std::nullopt;
}
Refusal check(const SetPrivacyToggle& t) {
  if (!length_within(t.id, 128)) return "Invalid privacy toggle id length";
  return std::nullopt;
}
Refusal check(const SetServiceEnabled& t) {
  if (!length_within(t.service_name, 80)) return "Invalid service name length";
  // Blanks and dots are allowed here but not in the ids that use is_id_char.
  if (!all_of(t.service_name, [](char c) {
        return is_ascii_alnum(c) || c == ' ' || c == '-' || c == '.' || c == '_';
      })) {
    return "Invalid service name characters";
  }
  return std::nullopt;
}
Refusal check(const CompactDiskImage& t) {
  // Lowered first, so a path ending in ".VHDX" passes as well.
  if (!ascii_lower(t.path).ends_with(".vhdx")) return "Only .vhdx images are supported";
  return std::nullopt;
}
Refusal check(const RemoveDriver& t) {
  const std::string trimmed = trim_unicode(t.published_name);
  // The refusal quotes the trimmed name, which is the text that was judged.
  if (!is_published_name(trimmed)) return "Invalid published-name format: " + trimmed;
  return std::nullopt;
}
Refusal check(const RemovePnpDevice& t) { return instance_id_problem(trim_unicode(t.instance_id)); }
Refusal check(const RunMaintenanceTask& t) {
  if (!length_within(t.id, 64)) return "Invalid maintenance task id length";
  if (!all_of(t.id, is_id_char)) return "Invalid maintenance task id characters";
  return std::nullopt;
}
Refusal check(const RunHealthShell& t) {
  if (!health_shell_command(t.target)) return "rejected health shell target: " + t.target;
  return std::nullopt;
}
Refusal check(const SetTweak& t) {
  if (!length_within(t.id, 128)) return "Invalid tweak id length";
  if (!all_of(t.id, is_id_char)) return "Invalid tweak id characters";
  return std::nullopt;
}
Refusal check(const ReadForensic& t) {
  // The forensic rules live with that feature; only the prefix is added here.
  if (auto invalid = forensics::validate_read_request(t.request)) {
    return "invalid forensic request: " + *invalid;
  }
  return std::nullopt;
}
Refusal check(const RemoveLanguagePack& t) {
  if (!is_locale_code(t.code)) return "not a BCP-47 locale code: " + t.code;
  return std::nullopt;
}

}  // namespace

// A kind added to ElevatedTask needs its own check overload, or this visit does not compile.
std::optional<std::string> validate_elevated_task(const ElevatedTask& task) {
  return std::visit([](const auto& t) { return check(t); }, task);
}

ElevatedTask prepared_for_run(const ElevatedTask& task) {
  ElevatedTask out = task;
  // These are the two kinds whose checks trim. The same trim_unicode call is used in both places,
  // so the handler receives exactly the text that was accepted.
  if (auto* driver = std::get_if<RemoveDriver>(&out)) {
    driver->published_name = trim_unicode(driver->published_name);
  } else if (auto* device = std::get_if<RemovePnpDevice>(&out)) {
    device->instance_id = trim_unicode(device->instance_id);
  }
  return out;
}

std::optional<std::string> instance_id_problem(std::string_view trimmed) {
  if (!length_within(trimmed, 256)) return "Invalid instance id length";
  // A leading "/" or "-" could be read as an option on a command line. The length check has to
  // come first, because front() needs at least one character.
  if (trimmed.front() == '/' || trimmed.front() == '-') {
    return "Instance id must not start with a switch character";
  }
  for (char c : trimmed) {
    const auto byte = static_cast<unsigned char>(c);
    // Printable ASCII without the double quote; the cast keeps bytes above 0x7F from comparing as
    // negative numbers.
    if (byte < 0x20 || byte > 0x7E || c == '"') return "Invalid instance id characters";
  }
  return std::nullopt;
}

bool is_published_name(std::string_view name) {
  if (name.size() < 8 || name.size() > 16) return false;
  if (!name.starts_with("oem") || !name.ends_with(".inf")) return false;
  // Seven bytes are fixed, three in front and four behind: "oem12.inf" has 9 bytes, so 2 are
  // tested as digits. The minimum of 8 guarantees one digit.
  return all_of(name.substr(3, name.size() - 7), is_ascii_digit);
}

bool is_locale_code(std::string_view code) {
  if (!length_within(code, 32)) return false;
  const std::vector<std::string> subtags = split_collect(code, '-');
  const std::string& first = subtags.front();
  // "en-US" passes with "en" as first subtag; "EN-US" fails, since only later subtags may hold
  // capitals.
  if (first.size() < 2 || first.size() > 3 ||
      !all_of(first, [](char c) { return c >= 'a' && c <= 'z'; })) {
    return false;
  }
  for (std::size_t i = 1; i < subtags.size(); ++i) {
    if (!length_within(subtags[i], 8) || !all_of(subtags[i], is_ascii_alnum)) return false;
  }
  return true;
}

}  // namespace corvantix::elevated
