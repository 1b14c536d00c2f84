/*
 * Parses the text output of winget, scoop and npm into upgradable packages. The first two print
 * tables: column starts come from the header line for winget and from the dash line for scoop, and
 * each row is then cut at those offsets. The npm output is a JSON object keyed by package name.
 * Rows from all three go through one builder that adds the version bump. A winget text without a
 * usable table gives an empty list, while the other two parsers can also return an error.
 */
#include "packages/package_tables.h"

#include <algorithm>
#include <map>

#include "core/text.h"
#include "core/unicode_class.h"
#include "packages/version_bump.h"
#include "wire/json.h"

namespace corvantix::packages {

namespace {

bool is_blank(std::string_view line) { return trim_unicode(line).empty(); }

// Only "-" and white space, with something that is not white space.
bool is_dash_line(std::string_view line) {
  const std::vector<char32_t> chars = chars_to_vec(line);
  bool dash = false;
  for (char32_t c : chars) {
    if (c == U'-') {
      dash = true;
    } else if (!is_white_space(c)) {
      return false;
    }
  }
  return dash;
}

std::vector<std::string> winget_lines(std::string_view output) {
  std::string text = utf8_lossy(output);
  // A byte order mark left in place would become part of the first line and hide a header there,
  // which has to begin with "Name".
  if (text.starts_with(kUtf8Bom)) text.erase(0, kUtf8Bom.size());
  std::string unified;
  unified.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone carriage return ends a line too, so text redrawn over itself on a console is not
    // glued to the header: "a\r\nb\rc" gives a, b and c.
    if (text[i] == '\r') {
      unified.push_back('\n');
      // The pair counts as one break; otherwise a blank line would follow each row, and a blank
      // line ends the table.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      unified.push_back(text[i]);
    }
  }
  return split_collect(unified, '\n');
}

bool is_winget_header(std::string_view line) {
  const std::string start = trim_start_white_space(line);
  return start.starts_with("Name") && line.find("Id") != std::string_view::npos &&
         line.find("Version") != std::string_view::npos &&
         line.find("Available") != std::string_view::npos;
}

// A column opens at the first character that is not a space and at every such
// character after two or more spaces.
std::vector<std::size_t> winget_columns(std::string_view header) {
  std::vector<std::size_t> starts;
  // Starting at two lets the first title open a column even at position 0.
  int spaces = 2;
  const std::vector<char32_t> chars = chars_to_vec(header);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == U' ') {
      ++spaces;
      continue;
    }
    // "Name  Id  Version" gives 0, 6 and 10. A single space does not open a column, so a title may
    // contain one.
    if (spaces >= 2) starts.push_back(i);
    spaces = 0;
  }
  return starts;
}

bool is_winget_summary(std::string_view name) {
  const std::string lower = ascii_lower(name);
  return lower.find("upgrades available") != std::string::npos ||
         lower.find("packages have") != std::string::npos ||
         lower.find("package(s) have") != std::string::npos;
}

UpgradablePackage make_package(std::string name, std::string id, std::string current,
                               std::string available, std::string source,
                               std::optional<std::string> catalog) {
  // Must come before the return below, which moves both version strings away.
  std::string bump = classify_version_bump(current, available);
  return {std::move(name),   std::move(id),      std::move(current), std::move(available),
          std::move(source), std::move(catalog), std::move(bump)};
}

// Offsets of the first "-" of each run of dashes.
std::vector<std::size_t> dash_runs(std::string_view line) {
  // These are byte offsets, while column_text counts characters; the two agree while the line
  // holds only ASCII. "---- ------- ------" gives 0, 5 and 13.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '-' && (i == 0 || line[i - 1] != '-')) starts.push_back(i);
  }
  return starts;
}

// The last member of that name: npm's objects are read as maps, later entries winning.
const wire::Json* member_named(const wire::Json& object, std::string_view key) {
  const wire::Json* found = nullptr;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() == key) found = &it.value();
  }
  return found;
}

}  // namespace

std::string column_text(std::string_view line, std::size_t start, std::optional<std::size_t> end) {
  // Positions count code points, not bytes, so a name with accented letters does not shift the
  // later columns.
  const std::vector<char32_t> chars = chars_to_vec(line);
  const std::size_t n = chars.size();
  // The range is half-open and both ends are clamped to the line, so a row shorter than its column
  // gives an empty cell.
  const std::size_t stop = std::min(end.value_or(n), n);
  const std::size_t from = std::min(start, n);
  if (from >= stop) return {};
  const std::vector<char32_t> cut(chars.begin() + static_cast<std::ptrdiff_t>(from),
                                  chars.begin() + static_cast<std::ptrdiff_t>(stop));
  return trim_unicode(string_from_chars(cut));
}

std::vector<UpgradablePackage> parse_winget_upgrades(std::string_view output) {
  const std::vector<std::string> lines = winget_lines(output);
  auto header = std::find_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return is_winget_header(line); });
  if (header == lines.end()) return {};
  const std::vector<std::size_t> cols = winget_columns(*header);
  // The rows below index up to cols[3], so a header with fewer columns has to stop here.
  if (cols.size() < 4) return {};

  std::vector<UpgradablePackage> out;
  bool separator_seen = false;
  for (auto it = header + 1; it != lines.end(); ++it) {
    const std::string& line = *it;
    if (is_blank(line)) {
      // A blank line ends the table only once the dash line has been passed; text after it is not
      // read.
      if (separator_seen) break;
      continue;
    }
    if (is_dash_line(line)) {
      separator_seen = true;
      continue;
    }
    // Rows count only after the dash line, and a line starting with a space has nothing at the
    // left edge where names begin.
    if (!separator_seen || line.starts_with(' ')) continue;
    if (chars_to_vec(line).size() < cols[3]) continue;
    std::string name = column_text(line, cols[0], cols[1]);
    std::string id = column_text(line, cols[1], cols[2]);
    std::string current = column_text(line, cols[2], cols[3]);
    std::string available;
    std::string catalog;
    // With a fifth column the available version stops where the catalogue begins; with four it
    // runs to the end of the line.
    if (cols.size() >= 5) {
      available = column_text(line, cols[3], cols[4]);
      catalog = column_text(line, cols[4]);
    } else {
      available = column_text(line, cols[3]);
    }
    // An empty current version does not drop the row, but a missing id or available version does.
    if (id.empty() || available.empty() || is_winget_summary(name)) continue;
    std::optional<std::string> catalog_source;
    // An empty cell stays nullopt rather than becoming an empty string.
    if (!catalog.empty()) catalog_source = std::move(catalog);
    out.push_back(make_package(std::move(name), std::move(id), std::move(current),
                               std::move(available), "winget", std::move(catalog_source)));
  }
  return out;
}

Result<std::vector<UpgradablePackage>> parse_scoop_status(std::string_view output) {
  const std::string text = utf8_lossy(output);
  if (is_blank(text)) return std::vector<UpgradablePackage>{};
  // Checked before the table search, because an error text without a table would otherwise read as
  // no upgrades.
  if (text.find("not recognized") != std::string::npos ||
      text.find("CommandNotFound") != std::string::npos) {
    return make_error("scoop is not installed");
  }
  const std::vector<std::string> lines = split_collect(text, '\n');
  std::size_t separator = lines.size();
  std::vector<std::size_t> cols;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!is_dash_line(lines[i])) continue;
    cols = dash_runs(lines[i]);
    // A dash line with fewer than three runs is passed over and the search goes on, so the cuts at
    // cols[0] to cols[2] below are in range.
    if (cols.size() >= 3) {
      separator = i;
      break;
    }
  }
  std::vector<UpgradablePackage> out;
  if (separator == lines.size()) return out;
  for (std::size_t i = separator + 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // Unlike in the winget parser, a blank line here does not end the table.
    if (is_blank(line) || is_dash_line(line)) continue;
    std::string name = column_text(line, cols[0], cols[1]);
    std::string current = column_text(line, cols[1], cols[2]);
    std::string available =
        cols.size() > 3 ? column_text(line, cols[2], cols[3]) : column_text(line, cols[2]);
    if (name.empty() || available.empty()) continue;
    // The name doubles as the id, and the copy is taken before the name is moved.
    std::string id = name;
    out.push_back(make_package(std::move(name), std::move(id), std::move(current),
                               std::move(available), "scoop", std::string("scoop")));
  }
  return out;
}

Result<std::vector<UpgradablePackage>> parse_npm_outdated(std::string_view output) {
  const std::string text = utf8_lossy(output);
  if (is_blank(text)) return std::vector<UpgradablePackage>{};
  // The package names are a map's keys: a repeated one keeps its later entry.
  Result<wire::Json> parsed = wire::parse_json(text, wire::RepeatedKeys::keep);
  if (!parsed) return make_error("npm output is not JSON: " + parsed.error());
  std::vector<UpgradablePackage> out;
  if (!parsed->is_object()) return out;
  std::map<std::string, const wire::Json*> members;
  // The map points into the parsed value, which must stay alive through the loop below. Its
  // ordering also returns the packages sorted by name.
  for (auto it = parsed->begin(); it != parsed->end(); ++it) members[it.key()] = &it.value();
  for (const auto& [name, value] : members) {
    if (!value->is_object()) continue;
    const wire::Json* current_value = member_named(*value, "current");
    const wire::Json* latest_value = member_named(*value, "latest");
    std::string current;
    if (current_value != nullptr && current_value->is_string()) {
      current = current_value->get<std::string>();
    }
    if (latest_value == nullptr || !latest_value->is_string()) continue;
    std::string latest = latest_value->get<std::string>();
    // A missing current version stays empty and so differs from any latest one: with latest
    // "2.0.0" the package is still listed.
    if (latest.empty() || current == latest) continue;
    out.push_back(
        make_package(name, name, std::move(current), std::move(latest), "npm", std::string("npm")));
  }
  return out;
}

}  // namespace corvantix::packages
