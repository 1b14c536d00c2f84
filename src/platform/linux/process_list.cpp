// The process list over the host's /proc: executables in their Windows form through the
// stand-in root's drive mapping, the uid as the owner ("S-1-22-1-<uid>", the form Samba
// gives Unix users), one session for every process, and SIGSTOP / SIGCONT for suspend
// and resume (the kernel's refusal for another user's process is the honest error).
#include "platform/process_list.h"

#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/linux/fd.h"
#include "platform/linux/linux_process_list.h"
#include "platform/linux/proc_files.h"
#include "platform/linux/standin.h"

namespace corvantix::platform {

namespace {

using linux_standin::Fd;

// Reads to the end instead of asking for a size, since /proc files commonly report 0. A process
// may exit at any moment, so callers treat nullopt as an ordinary outcome.
std::optional<std::string> read_proc(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

std::string proc_dir(std::uint32_t pid) { return "/proc/" + std::to_string(pid); }

// The HRESULT that Windows' OpenProcess reports for the same refusal.
std::uint32_t hresult_of(int err) {
  if (err == EPERM || err == EACCES) return 0x80070005u;  // access denied
  if (err == ESRCH) return 0x80070057u;                   // no such process: bad parameter
  return 0x80004005u;
}

// The NTSTATUS of a failed signal.
std::int32_t status_of(int err) {
  std::uint32_t status = 0xC0000001u;      // unsuccessful
  if (err == EPERM) status = 0xC0000022u;  // access denied
  if (err == ESRCH) status = 0xC000010Au;  // process is terminating
  return static_cast<std::int32_t>(status);
}

// A pidfd stands for the process it was opened on, not for its number. If that process exits and
// the pid is reused, signals fail instead of reaching the newcomer.
class PidfdHandle final : public SuspendHandle {
 public:
  explicit PidfdHandle(Fd fd) : fd_(std::move(fd)) {}
  std::optional<std::int32_t> suspend() const override { return send(SIGSTOP); }
  std::optional<std::int32_t> resume() const override { return send(SIGCONT); }
  // Signal 0 delivers nothing and just runs the kernel's checks, so a suspended process still
  // counts as running.
  bool running() const override { return send(0) == 0; }

 private:
  // Gives 0 on success and otherwise an NTSTATUS, which is negative as a signed number.
  std::int32_t send(int sig) const {
    if (::syscall(SYS_pidfd_send_signal, fd_.get(), sig, nullptr, 0) == 0) return 0;
    return status_of(errno);
  }
  Fd fd_;
};

// Remembers each process's CPU ticks from the last refresh_all, because a load figure needs two
// readings. refresh_one neither uses nor changes that memory.
class ProcProcessList final : public ProcessList {
 public:
  explicit ProcProcessList(std::string root)
      : root_(std::move(root)), ticks_(static_cast<double>(::sysconf(_SC_CLK_TCK))) {
    const std::optional<std::string> stat = read_proc("/proc/stat");
    // 0 stands for an unknown boot time; read_one then leaves start_time unset.
    if (stat) boot_time_ = linux_standin::parse_boot_time(*stat).value_or(0);
    // ticks_ is a divisor later on, and sysconf gives -1 on failure.
    if (ticks_ <= 0) ticks_ = 100;
  }

  std::vector<ProcessSample> refresh_all() override {
    const auto now = std::chrono::steady_clock::now();
    // Stays 0 on the first call, which therefore computes no CPU load.
    const double elapsed =
        have_previous_ ? std::chrono::duration<double>(now - previous_at_).count() : 0.0;
    std::map<std::uint32_t, Times> times;
    std::vector<ProcessSample> out;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("/proc"), ::closedir);
    if (!dir) return out;
    while (dirent* e = ::readdir(dir.get())) {
      char* end = nullptr;
      const unsigned long pid = std::strtoul(e->d_name, &end, 10);
      // Process folders have purely numeric names; entries such as "self" or "meminfo" are skipped
      // here.
      if (end == e->d_name || *end != '\0' || pid == 0 || pid > UINT32_MAX) continue;
      Times t;
      std::optional<ProcessSample> sample = read_one(static_cast<std::uint32_t>(pid), &t);
      // The process may have ended since readdir named it; the others are still listed.
      if (!sample) continue;
      if (elapsed > 0) {
        const auto before = previous_.find(sample->pid);
        // An equal start time shows that the pid still means the same process. The tick comparison
        // keeps the unsigned subtraction below from wrapping.
        if (before != previous_.end() && before->second.start == t.start &&
            t.cpu >= before->second.cpu) {
          // 50 more ticks at 100 per second over 2 seconds give 50 / 100 / 2 * 100 = 25 percent.
          // The result isn't divided by the number of processors, so a process busy on two of them
          // shows about 200.
          sample->cpu_percent =
              static_cast<double>(t.cpu - before->second.cpu) / ticks_ / elapsed * 100.0;
        }
      }
      times[sample->pid] = t;
      out.push_back(std::move(*sample));
    }
    // Replacing the whole map drops processes that have gone. If /proc can't be opened, the early
    // return above keeps the older readings and their time together.
    previous_ = std::move(times);
    previous_at_ = now;
    have_previous_ = true;
    return out;
  }

  std::optional<ProcessSample> refresh_one(std::uint32_t pid) override {
    return read_one(pid, nullptr);
  }

  std::optional<std::uint32_t> session_of(std::uint32_t pid) const override {
    if (pid == 0 || ::access(proc_dir(pid).c_str(), F_OK) != 0) return std::nullopt;
    return 1;
  }

  std::uint64_t total_memory() const override {
    const std::optional<std::string> text = read_proc("/proc/meminfo");
    return text ? linux_standin::parse_mem_total(*text).value_or(0) : 0;
  }

  std::uint32_t logical_processors() const override {
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<std::uint32_t>(n) : 0;
  }

  Result<std::unique_ptr<SuspendHandle>> open_for_suspend(std::uint32_t pid) const override {
    // pid_t is signed, so a larger number would turn negative in the cast; it is reported as no
    // such process.
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return open_error(ESRCH);
    // Opened before the permission check, so that the check and later signals concern the same
    // process.
    Fd fd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
    if (!fd.valid()) return open_error(errno);
    // Signal 0 asks the kernel whether this process may signal that one at all.
    if (::syscall(SYS_pidfd_send_signal, fd.get(), 0, nullptr, 0) != 0) return open_error(errno);
    return std::unique_ptr<SuspendHandle>(std::make_unique<PidfdHandle>(std::move(fd)));
  }

 private:
  // Both in clock ticks: start tells a reused pid apart, cpu is user plus system time.
  struct Times {
    std::uint64_t start = 0;
    std::uint64_t cpu = 0;
  };

  // Joins the system's text and the Windows code, as in "No such process (0x80070057)" for ESRCH.
  static Error open_error(int err) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " (0x%08X)", hresult_of(err));
    return make_error(std::string(std::strerror(err)) + buf);
  }

  // Without a readable stat there is no sample. The later files are optional: one that can't be
  // read leaves its fields at their defaults.
  std::optional<ProcessSample> read_one(std::uint32_t pid, Times* times) const {
    const std::string dir = proc_dir(pid);
    const std::optional<std::string> stat_text = read_proc(dir + "/stat");
    if (!stat_text) return std::nullopt;
    const std::optional<linux_standin::ProcStat> stat = linux_standin::parse_proc_stat(*stat_text);
    // Zombies and dead processes still have a /proc entry but no longer run, so they aren't
    // listed.
    if (!stat || stat->state == 'Z' || stat->state == 'X') return std::nullopt;
    ProcessSample s;
    s.pid = pid;
    s.parent_pid = stat->parent_pid;
    if (boot_time_ != 0) {
      // Rounds down to whole seconds: 250 ticks at 100 per second add 2.
      s.start_time =
          boot_time_ + static_cast<std::uint64_t>(static_cast<double>(stat->start_ticks) / ticks_);
    }
    char link[PATH_MAX];
    const ssize_t n = ::readlink((dir + "/exe").c_str(), link, sizeof link);
    // readlink adds no terminator and cuts a long path silently. A completely filled buffer may be
    // such a cut path, so it is treated like an unreadable link.
    if (n > 0 && static_cast<std::size_t>(n) < sizeof link) {
      const std::string host(link, static_cast<std::size_t>(n));
      s.exe_path = linux_standin::from_host(root_, host);
      s.name = host.substr(host.find_last_of('/') + 1);
    } else if (const std::optional<std::string> comm = read_proc(dir + "/comm")) {
      // Kernel threads have no executable, and other users' links may be refused; the name then
      // comes from comm without its newline, and exe_path stays unset.
      s.name = comm->substr(0, comm->find('\n'));
    }
    if (const std::optional<std::string> status = read_proc(dir + "/status")) {
      if (const std::optional<std::uint32_t> uid = linux_standin::parse_status_uid(*status)) {
        s.owner_sid = "S-1-22-1-" + std::to_string(*uid);
      }
    }
    if (const std::optional<std::string> statm = read_proc(dir + "/statm")) {
      const std::uint64_t pages = linux_standin::parse_statm_resident(*statm).value_or(0);
      // statm counts pages: 300 pages of 4096 bytes make 1228800 bytes.
      s.working_set = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    }
    if (times != nullptr) *times = Times{stat->start_ticks, stat->user_ticks + stat->system_ticks};
    return s;
  }

  std::string root_;
  double ticks_;
  std::uint64_t boot_time_ = 0;
  std::map<std::uint32_t, Times> previous_;
  std::chrono::steady_clock::time_point previous_at_{};
  bool have_previous_ = false;
};

}  // namespace

namespace linux_standin {

std::unique_ptr<ProcessList> make_process_list(const std::string& host_root) {
  return std::make_unique<ProcProcessList>(host_root);
}

}  // namespace linux_standin

std::unique_ptr<ProcessList> make_process_list() {
  return linux_standin::make_process_list(linux_standin::default_root());
}

}  // namespace corvantix::platform
