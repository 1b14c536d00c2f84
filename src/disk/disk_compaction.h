#pragma once
// Compaction of one virtual disk file: WSL shut down first for WSL and Docker disks,
// Hyper-V's Optimize-VHD through PowerShell 7 or Windows PowerShell, diskpart as the
// fallback. It needs administrator rights: an elevated process compacts itself, any
// other hands one compactDiskImage task to the elevated worker, which runs the same
// compact_vhdx. No audit line is written.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "elevated/client.h"
#include "elevated/task_handlers.h"
#include "platform/context.h"
#include "wire/record.h"

namespace corvantix::disk {

struct CompactResult {
  std::string id;
  bool ok = false;
  std::uint64_t before_bytes = 0;
  std::uint64_t after_bytes = 0;
  std::string message;
  bool operator==(const CompactResult&) const = default;
};

// The programs compaction starts and how it waits for WSL to let go of a disk.
struct CompactTools {
  std::string wsl;                  // full path of wsl.exe
  std::optional<std::string> pwsh;  // PowerShell 7 when PATH has one
  std::string windows_powershell;   // full path of powershell.exe
  std::string diskpart;             // full path of diskpart.exe
  // Whether the disk opens for reading and writing (sharing read, write and delete).
  std::function<bool(const std::string& path)> opens_for_writing;
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
};

// The system's programs and the real release wait.
CompactTools system_compact_tools(const platform::Context& ctx);

// "Optimize-VHD -Path '<path>' -Mode Full -ErrorAction Stop; Write-Output 'OPTIMIZED'",
// the path as a single-quoted literal with every quote character doubled.
std::string optimize_vhd_command(std::string_view path);
// The five CR LF lines of the diskpart script, the path between double quotes as it is.
std::string diskpart_script(std::string_view path);
// "corvantix-compact-<pid>.txt" in the temporary folder.
std::string diskpart_script_path(const platform::Context& ctx);

// The compaction itself (in this process, which must have administrator rights).
elevated::ElevatedResult compact_vhdx(const platform::Context& ctx, const CompactTools& tools,
                                      const std::string& path);

struct CompactPorts {
  const platform::Context& ctx;
  std::function<bool()> is_elevated;
  elevated::ElevatedTaskRunner run_elevated;
  CompactTools tools;
};

// The command's body: sizes before and after around compact_vhdx here or one task
// through the worker.
CompactResult compact_disk_image(const CompactPorts& ports, const std::string& id);
// The same over the process's elevation answer, elevated client and programs.
CompactResult compact_disk_image(const platform::Context& ctx, const std::string& id);

// The worker's run of compactDiskImage tasks (after its own extension check).
void register_compact_disk_image_handler(elevated::TaskHandlers& handlers);

}  // namespace corvantix::disk

namespace corvantix::wire {

template <>
struct Record<disk::CompactResult> {
  using R = disk::CompactResult;
  static constexpr std::string_view name = "CompactResult";
  static constexpr auto fields = std::make_tuple(
      field("id", &R::id), field("ok", &R::ok), field("beforeBytes", &R::before_bytes),
      field("afterBytes", &R::after_bytes), field("message", &R::message));
};

}  // namespace corvantix::wire
