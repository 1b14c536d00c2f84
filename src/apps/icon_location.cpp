/*
 * Cuts the path out of the text first, then takes an index off the end of that path, which is why
 * an index after a closing quote is lost. Expansion comes last, so spaces and commas inside an
 * expanded value are never taken for separators.
 */
#include "apps/icon_location.h"

#include <charconv>

#include "core/text.h"
#include "modules/expand_path.h"

namespace corvantix::apps {

namespace {

// An optional sign and decimal digits within the signed 32-bit range, nothing else.
bool parse_index(std::string_view text, std::int32_t& out) {
  // std::from_chars accepts a minus but no plus, so the plus is removed here; the second test
  // keeps "+-5" from passing as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return false;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

IconLocation split_icon_location(std::string_view raw) {
  const std::string text = trim_unicode(raw);
  if (text.empty()) return {};
  std::string path;
  if (text.front() == '"') {
    const std::size_t close = text.find('"', 1);
    path = close == std::string::npos ? text.substr(1) : text.substr(1, close - 1);
  } else {
    path = text;
    // In C:\Program Files\a.exe /S the first space is followed by "F" and skipped; the second
    // introduces a switch and ends the path.
    for (std::size_t i = text.find(' '); i != std::string::npos; i = text.find(' ', i + 1)) {
      std::size_t next = i;
      while (next < text.size() && text[next] == ' ') ++next;
      if (next < text.size() && (text[next] == '-' || text[next] == '/')) {
        path = text.substr(0, i);
        break;
      }
    }
  }
  IconLocation out{path, 0};
  const std::size_t comma = path.find_last_of(',');
  // A comma at the start would leave no path. Without a valid number after it the comma belongs to
  // the path: "a.dll,-3" splits into "a.dll" and -3, while "a,b.ico" stays whole.
  if (comma != std::string::npos && comma != 0) {
    std::int32_t index = 0;
    if (parse_index(trim_unicode(std::string_view(path).substr(comma + 1)), index)) {
      out = {path.substr(0, comma), index};
    }
  }
  return out;
}

IconLocation parse_icon_location(const platform::Context& ctx, std::string_view text) {
  IconLocation out = split_icon_location(text);
  if (!out.path.empty()) out.path = expand_path(ctx, out.path);
  return out;
}

}  // namespace corvantix::apps
