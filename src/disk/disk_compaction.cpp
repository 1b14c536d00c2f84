/*
 * Shrinks one virtual disk file and reports its size before and after. compact_disk_image measures
 * the file, then either calls compact_vhdx directly or passes one task to the elevated runner,
 * whose registered handler ends in the same compact_vhdx. There WSL has to release the disk before
 * PowerShell is tried, and diskpart runs only if PowerShell did not confirm success. Programs,
 * clock and sleep come in through CompactTools, and failures travel back as a false flag with a
 * message.
 */
#include "disk/disk_compaction.h"

#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

#include "common/elevation.h"
#include "common/powershell_literal.h"
#include "common/script_slots.h"
#include "core/text.h"
#include "core/winpath.h"
#include "disk/disk_scripts.h"
#include "platform/file_overwrite.h"
#include "platform/process_table.h"

namespace corvantix::disk {

namespace {

// With instant probes this allows 21 tries: one at once, then one after each of 20 pauses of 500
// ms.
constexpr auto kReleaseWait = std::chrono::seconds(10);
constexpr auto kReleaseRetry = std::chrono::milliseconds(500);

std::optional<std::uint64_t> file_length(const platform::FileSystem& fs, const std::string& path) {
  auto info = fs.stat(path);
  if (!info) return std::nullopt;
  return info->size;
}

// diskpart takes the path inside double quotes as it is, so a quote or a line break
// would end the file name and put the rest of the path into the script as commands.
bool unsafe_for_diskpart(std::string_view path) {
  for (char c : path) {
    // Where char is signed, the bytes of a letter such as é are negative and would count as
    // control characters without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

// Compares in lower case, so C:\Users\a\AppData\Local\Docker\wsl\x.vhdx matches the Docker
// pattern.
bool belongs_to_wsl(std::string_view path) {
  const std::string lower = ascii_lower(path);
  return lower.find("\\packages\\") != std::string::npos ||
         lower.find("\\docker\\wsl\\") != std::string::npos;
}

// The shutdown stops all running distributions, not just the one using this disk. Its result is
// ignored because the write probe decides when the disk is free. On timeout it returns all the
// same, and the compaction then reports its own outcome.
void shut_down_wsl(const platform::Context& ctx, const CompactTools& tools,
                   const std::string& path) {
  platform::ProcessSpec spec;
  spec.program = tools.wsl;
  spec.args = {"--shutdown"};
  (void)ctx.processes->run(spec);
  const auto deadline = tools.now() + kReleaseWait;
  while (true) {
    if (tools.opens_for_writing(path)) return;
    if (tools.now() >= deadline) return;
    tools.sleep(kReleaseRetry);
  }
}

// Being found on PATH does not prove that the program runs, so a failed start or a non-zero exit
// sends the caller to Windows PowerShell.
bool pwsh_starts(const platform::Context& ctx, const std::string& pwsh) {
  platform::ProcessSpec probe;
  probe.program = pwsh;
  probe.args = {"-Version"};
  auto answer = ctx.processes->run(probe);
  return answer && answer->exit_code == 0;
}

// One decimal after the point, rounded.
std::string megabytes_text(std::uint64_t bytes) {
  char buffer[64];
  // The unit is 1,048,576 bytes: 1,572,864 bytes give 1.5.
  std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(bytes) / 1048576.0);
  return buffer;
}

}  // namespace

CompactTools system_compact_tools(const platform::Context& ctx) {
  CompactTools tools;
  tools.wsl = ctx.processes->system_program("wsl.exe");
  tools.pwsh = ctx.processes->find_in_path("pwsh.exe");
  tools.windows_powershell =
      ctx.processes->system_program("WindowsPowerShell\\v1.0\\powershell.exe");
  tools.diskpart = ctx.processes->system_program("diskpart.exe");
  tools.opens_for_writing = [](const std::string& path) {
    return static_cast<bool>(platform::make_system_file_overwriter()->open(path));
  };
  // A steady clock keeps the release deadline right when the system time is changed.
  tools.now = [] { return std::chrono::steady_clock::now(); };
  tools.sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
  return tools;
}

// The slot includes its own quotes, because the replacement brings a complete literal:
// C:\it's.vhdx becomes 'C:\it''s.vhdx'.
std::string optimize_vhd_command(std::string_view path) {
  return fill_script_slots(optimize_vhd_script(),
                           {{"'DISK_PATH'", powershell_single_quoted(path)}});
}

// The path goes in unescaped, so callers must first refuse the characters that unsafe_for_diskpart
// finds. The disk is attached read-only because diskpart does not compact one attached for
// writing.
std::string diskpart_script(std::string_view path) {
  return "select vdisk file=\"" + std::string(path) +
         "\"\r\nattach vdisk readonly\r\ncompact vdisk\r\ndetach vdisk\r\nexit\r\n";
}

// The process id keeps two processes that compact at the same time from sharing a script file.
std::string diskpart_script_path(const platform::Context& ctx) {
  const std::string temp = ctx.folders->path(platform::KnownFolder::Temp).value_or(".");
  return winpath::join(
      temp, "corvantix-compact-" + std::to_string(platform::current_process_id()) + ".txt");
}

// The path check comes before anything is started, since the diskpart fallback may later need the
// path in its script.
elevated::ElevatedResult compact_vhdx(const platform::Context& ctx, const CompactTools& tools,
                                      const std::string& path) {
  if (unsafe_for_diskpart(path)) {
    return {false, "Refusing a disk path that holds a double quote or a control character"};
  }
  if (!ctx.fs->stat(path)) return {false, "File not found: " + path};
  const std::uint64_t before = file_length(*ctx.fs, path).value_or(0);
  if (belongs_to_wsl(path)) shut_down_wsl(ctx, tools, path);

  platform::ProcessSpec shell;
  shell.program =
      tools.pwsh && pwsh_starts(ctx, *tools.pwsh) ? *tools.pwsh : tools.windows_powershell;
  shell.args = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy",
                "Bypass",     "-Command",        optimize_vhd_command(path)};
  auto optimized = ctx.processes->run(shell);
  bool done = false;
  std::string detail;
  if (!optimized) {
    // PowerShell could not be run at all; the error is kept for the final message and diskpart
    // still gets its turn.
    detail = optimized.error();
  } else if (utf8_lossy(optimized->out).find("OPTIMIZED") != std::string::npos) {
    // Success rests on the printed word, not on the exit code: the command stops at an
    // Optimize-VHD error and so never reaches the output step.
    done = true;
  } else {
    detail =
        trim_unicode(utf8_lossy(optimized->out)) + "\n" + trim_unicode(utf8_lossy(optimized->err));
  }

  if (!done) {
    const std::string script = diskpart_script_path(ctx);
    (void)ctx.fs->write_file(script, diskpart_script(path));
    platform::ProcessSpec diskpart;
    diskpart.program = tools.diskpart;
    diskpart.args = {"/s", script};
    auto ran = ctx.processes->run(diskpart);
    (void)ctx.fs->remove_file(script);
    if (ran && ran->exit_code == 0) {
      done = true;
    } else {
      if (!ran) detail += "; diskpart: " + ran.error();
      // Without a PowerShell run there was no Optimize-VHD attempt to report, so the message names
      // only diskpart.
      if (!optimized) return {false, "diskpart failed: " + detail};
      return {false, "Optimize-VHD failed AND diskpart fallback failed.\n" + detail};
    }
  }

  const std::uint64_t after = file_length(*ctx.fs, path).value_or(0);
  // A file that grew counts as 0 reclaimed; the unsigned subtraction would otherwise wrap to a
  // huge number.
  const std::uint64_t reclaimed = after < before ? before - after : 0;
  return {true, "Compacted: reclaimed " + megabytes_text(reclaimed) + " MB"};
}

// The id is the path of the disk file. Sizes are taken here, outside compact_vhdx, so both routes
// report them alike, and a failed compaction still returns them.
CompactResult compact_disk_image(const CompactPorts& ports, const std::string& id) {
  const platform::FileSystem& fs = *ports.ctx.fs;
  if (!fs.stat(id)) return {id, false, 0, 0, "File not found: " + id};
  const std::uint64_t before = file_length(fs, id).value_or(0);

  elevated::ElevatedResult outcome;
  if (ports.is_elevated()) {
    outcome = compact_vhdx(ports.ctx, ports.tools, id);
  } else {
    std::vector<elevated::ElevatedTask> tasks;
    tasks.emplace_back(elevated::CompactDiskImage{id});
    elevated::ElevatedRunResult run = ports.run_elevated(std::move(tasks));
    if (run.error) {
      // The runner itself failed, so the old size stands for both values and no saving is shown.
      return {id, false, before, before, elevated::format_elevated_run_error(*run.error)};
    }
    // Calling back() on an empty list is undefined, so a run without results becomes a failure
    // here.
    if (run.results.empty()) {
      outcome = {false, "Empty elevated result"};
    } else {
      outcome = std::move(run.results.back());
    }
  }
  // If the size cannot be read afterwards, the old one is used, which shows no change rather than
  // a disk of 0 bytes.
  const std::uint64_t after = file_length(fs, id).value_or(before);
  return {id, outcome.ok, before, after, std::move(outcome.message)};
}

CompactResult compact_disk_image(const platform::Context& ctx, const std::string& id) {
  const CompactPorts ports{ctx, [] { return is_process_elevated(); },
                           elevated::system_elevated_task_runner(), system_compact_tools(ctx)};
  return compact_disk_image(ports, id);
}

void register_compact_disk_image_handler(elevated::TaskHandlers& handlers) {
  handlers.on<elevated::CompactDiskImage>(
      [](const elevated::TaskRunContext& run, const elevated::CompactDiskImage& task) {
        // lstat looks at the link itself, so a symbolic link is refused instead of having its
        // target compacted with administrator rights.
        auto info = run.ctx.fs->lstat(task.path);
        if (!info || info->is_dir || info->is_symlink) {
          return elevated::ElevatedResult{false, "Not a file: " + task.path};
        }
        // The task supplies only the path; the programs to start are looked up again from the
        // worker's own context.
        return compact_vhdx(run.ctx, system_compact_tools(run.ctx), task.path);
      });
}

}  // namespace corvantix::disk
