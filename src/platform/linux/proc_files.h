#pragma once
// Readings of the host's /proc files for the process-list stand-in. Pure: each takes a
// file's text and answers none when the text is not of that file's form.
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvantix::platform::linux_standin {

// The fields of "/proc/<pid>/stat" that the process list uses; times in clock ticks.
struct ProcStat {
  std::uint32_t parent_pid = 0;
  char state = '?';
  std::uint64_t user_ticks = 0;
  std::uint64_t system_ticks = 0;
  std::uint64_t start_ticks = 0;  // since boot
};

// The name between the parentheses may hold blanks and parentheses itself: the fields
// start after the last ")".
std::optional<ProcStat> parse_proc_stat(std::string_view text);
// The real uid of the "Uid:" line of "/proc/<pid>/status".
std::optional<std::uint32_t> parse_status_uid(std::string_view text);
// "MemTotal:" of "/proc/meminfo", in bytes.
std::optional<std::uint64_t> parse_mem_total(std::string_view text);
// "btime" of "/proc/stat": the boot time in seconds since the Unix epoch.
std::optional<std::uint64_t> parse_boot_time(std::string_view text);
// The second number of "/proc/<pid>/statm": resident pages.
std::optional<std::uint64_t> parse_statm_resident(std::string_view text);

}  // namespace corvantix::platform::linux_standin
