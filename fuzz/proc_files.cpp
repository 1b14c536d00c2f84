// The /proc files the process-list stand-in reads: the first line says which reader
// gets the rest. No reader crashes, a stat line's state comes after its name, and a
// memory total is a whole number of KiB.
#include "platform/linux/proc_files.h"

#include "fuzz_input.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [which, rest] = fuzzing::split_first_line(fuzzing::as_text(data, size));
  using namespace platform::linux_standin;
  if (which == "stat") {
    const auto stat = parse_proc_stat(rest);
    if (stat && rest.substr(rest.rfind(')')).find(stat->state) == std::string_view::npos) {
      fuzzing::fail("a state that does not follow the name", rest);
    }
  } else if (which == "status") {
    (void)parse_status_uid(rest);
  } else if (which == "meminfo") {
    if (const auto total = parse_mem_total(rest); total && *total % 1024 != 0) {
      fuzzing::fail("a total that is no whole number of KiB", rest);
    }
  } else if (which == "boot") {
    (void)parse_boot_time(rest);
  } else {
    (void)parse_statm_resident(rest);
  }
  return 0;
}
