/*
 * Picks single numbers out of the text of /proc files. The parsers split the text, or the rest of
 * one labelled line, at blanks and convert the fields they need, giving nullopt as soon as one
 * doesn't fit. The split fields are views into the caller's text, so they are turned into numbers
 * before a parser returns.
 */
#include "platform/linux/proc_files.h"

#include <charconv>
#include <limits>
#include <vector>

namespace corvantix::platform::linux_standin {

namespace {

std::vector<std::string_view> fields_of(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n') ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

// Takes plain decimal digits through to the end: "12kB", "-1", an empty text and a value beyond 64
// bits all give nullopt.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The fields after the line that starts with `label`.
std::optional<std::vector<std::string_view>> line_fields(std::string_view text,
                                                         std::string_view label) {
  std::size_t at = 0;
  while (at <= text.size()) {
    // The last line may lack its newline: find then gives npos, min cuts it to the text's size,
    // and the next start lies past the end, which stops the loop.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    if (line.starts_with(label)) return fields_of(line.substr(label.size()));
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ProcStat> parse_proc_stat(std::string_view text) {
  // Searching from the back copes with a name such as "a) b": for "42 (a) b) S 1 ..." the fields
  // start at "S".
  const std::size_t close = text.rfind(')');
  if (close == std::string_view::npos || text.find('(') > close) return std::nullopt;
  const std::vector<std::string_view> f = fields_of(text.substr(close + 1));
  // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
  // cutime cstime priority nice threads itrealvalue starttime
  if (f.size() < 20 || f[0].size() != 1) return std::nullopt;
  // Indexes count from the state as 0, so parent, user time, system time and start time are 1, 11,
  // 12 and 19.
  const std::optional<std::uint64_t> ppid = parse_number(f[1]);
  const std::optional<std::uint64_t> user = parse_number(f[11]);
  const std::optional<std::uint64_t> system = parse_number(f[12]);
  const std::optional<std::uint64_t> start = parse_number(f[19]);
  if (!ppid || *ppid > std::numeric_limits<std::uint32_t>::max() || !user || !system || !start) {
    return std::nullopt;
  }
  return ProcStat{static_cast<std::uint32_t>(*ppid), f[0][0], *user, *system, *start};
}

std::optional<std::uint32_t> parse_status_uid(std::string_view text) {
  const auto f = line_fields(text, "Uid:");
  if (!f || f->empty()) return std::nullopt;
  const std::optional<std::uint64_t> uid = parse_number(f->front());
  if (!uid || *uid > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*uid);
}

std::optional<std::uint64_t> parse_mem_total(std::string_view text) {
  const auto f = line_fields(text, "MemTotal:");
  if (!f || f->size() != 2 || (*f)[1] != "kB") return std::nullopt;
  const std::optional<std::uint64_t> kib = parse_number(f->front());
  // Checked before multiplying, so the product can't wrap; 16384 kB gives 16777216 bytes.
  if (!kib || *kib > std::numeric_limits<std::uint64_t>::max() / 1024) return std::nullopt;
  return *kib * 1024;
}

std::optional<std::uint64_t> parse_boot_time(std::string_view text) {
  const auto f = line_fields(text, "btime ");
  if (!f || f->size() != 1) return std::nullopt;
  return parse_number(f->front());
}

std::optional<std::uint64_t> parse_statm_resident(std::string_view text) {
  const std::vector<std::string_view> f = fields_of(text);
  if (f.size() < 2) return std::nullopt;
  return parse_number(f[1]);
}

}  // namespace corvantix::platform::linux_standin
