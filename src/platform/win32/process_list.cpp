// The process list over a Toolhelp snapshot; each process opened for limited query to
// read its image path, working set, times and owner. Suspend and resume go through
// NtSuspendProcess / NtResumeProcess of the already loaded ntdll.dll.
#include "platform/process_list.h"

#include <windows.h>
// windows.h first
#include <psapi.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <cstdio>
#include <map>
#include <string_view>

#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace corvantix::platform {

namespace {

using win32::UniqueHandle;

constexpr std::uint64_t kEpochTicks = 116444736000000000ull;  // 1601 to 1970 in 100 ns

// The high half is widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
// undefined. High 1 and low 5 give 4294967301.
std::uint64_t ticks_of(const FILETIME& t) {
  return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

using NativeCall = LONG(NTAPI*)(HANDLE);

// The entry point of a function of ntdll.dll, or none.
NativeCall resolve_ntdll_export(std::string_view name) {
  // A view may hold a NUL in its middle; c_str() would end there and a shorter name would be
  // looked up.
  if (name.find('\0') != std::string_view::npos) return nullptr;
  // GetModuleHandleA takes no reference on the module, so there is nothing to release afterwards.
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  if (ntdll == nullptr) return nullptr;
  // GetProcAddress needs a terminated string, which a string_view does not promise; hence the
  // copy.
  const std::string text(name);
  return reinterpret_cast<NativeCall>(reinterpret_cast<void*>(GetProcAddress(ntdll, text.c_str())));
}

// The system's message and the error as an HRESULT: "Access is denied. (0x80070005)".
std::string error_with_hresult(DWORD code) {
  // The text takes 12 characters and a terminator, so 16 bytes hold any 32-bit code.
  char hr[16];
  std::snprintf(hr, sizeof hr, "(0x%08X)", static_cast<unsigned>(HRESULT_FROM_WIN32(code)));
  wchar_t* buffer = nullptr;
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer,
  // hence the cast. The system allocates the text, and LocalFree must release it.
  const DWORD length =
      FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  if (length > 0 && buffer != nullptr) message = win32::from_wide({buffer, length});
  if (buffer != nullptr) LocalFree(buffer);
  // System messages end in a line break, which would separate the text from the code appended to
  // it.
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  return message.empty() ? std::string(hr) : message + " " + hr;
}

// Gives the owner's SID in its string form, or none as soon as one step fails, for instance when
// the token may not be opened.
std::optional<std::string> owner_sid_of(HANDLE process) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return std::nullopt;
  UniqueHandle token(raw);
  DWORD size = 0;
  // This first call has no buffer and is expected to fail; it is made for the size it reports,
  // because a SID varies in length.
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::string buffer(size, '\0');
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
    return std::nullopt;
  }
  // The Sid pointer inside TOKEN_USER points into the same buffer, so the buffer has to live until
  // the conversion is done.
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(user->User.Sid, &text)) return std::nullopt;
  std::string sid = win32::from_wide(text);
  LocalFree(text);
  return sid;
}

struct Listed {
  std::uint32_t pid = 0;
  std::uint32_t parent = 0;
  std::string name;
};

std::vector<Listed> list_snapshot() {
  std::vector<Listed> out;
  UniqueHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snap) return out;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless dwSize holds the size of the structure.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snap.get(), &entry); more;
       more = Process32NextW(snap.get(), &entry)) {
    out.push_back(
        Listed{entry.th32ProcessID, entry.th32ParentProcessID, win32::from_wide(entry.szExeFile)});
  }
  return out;
}

// Owns the process handle for its whole life. While it is open the system does not reuse the
// process id, so suspend, resume and running all act on the process that was opened, even after it
// ends.
class NativeSuspendHandle final : public SuspendHandle {
 public:
  explicit NativeSuspendHandle(UniqueHandle h) : h_(std::move(h)) {}
  std::optional<std::int32_t> suspend() const override { return call("NtSuspendProcess"); }
  std::optional<std::int32_t> resume() const override { return call("NtResumeProcess"); }
  bool running() const override {
    DWORD code = 0;
    return GetExitCodeProcess(h_.get(), &code) && code == STILL_ACTIVE;
  }

 private:
  std::optional<std::int32_t> call(std::string_view name) const {
    const NativeCall fn = resolve_ntdll_export(name);
    if (fn == nullptr) return std::nullopt;
    // The NTSTATUS is passed on unchanged, so a failure is a negative number: 0xC0000022 becomes
    // -1073741790. None is kept for a function that could not be resolved.
    return static_cast<std::int32_t>(fn(h_.get()));
  }
  UniqueHandle h_;
};

class ToolhelpProcessList final : public ProcessList {
 public:
  // CPU use is the processor time gained since the previous call, divided by the wall time between
  // the two calls. The first call therefore sets no percentage and only lays the baseline. With
  // 10,000,000 ticks elapsed and 25,000,000 gained, the result is 250: the figure is relative to
  // one processor and can pass 100.
  std::vector<ProcessSample> refresh_all() override {
    FILETIME now_ft{};
    GetSystemTimeAsFileTime(&now_ft);
    const std::uint64_t now = ticks_of(now_ft);
    // Zero on the first call and when the system clock was set back; both skip the percentages and
    // avoid an unsigned wraparound.
    const std::uint64_t elapsed = previous_at_ != 0 && now > previous_at_ ? now - previous_at_ : 0;
    std::map<std::uint32_t, Times> times;
    std::vector<ProcessSample> out;
    for (const Listed& listed : list_snapshot()) {
      Times t;
      ProcessSample s = sample(listed, &t);
      if (elapsed > 0) {
        // An id can pass to a new process between two calls, so the creation times must match too.
        // The check on cpu keeps the unsigned subtraction from wrapping.
        const auto before = previous_.find(s.pid);
        if (before != previous_.end() && before->second.created == t.created &&
            t.cpu >= before->second.cpu) {
          s.cpu_percent = static_cast<double>(t.cpu - before->second.cpu) /
                          static_cast<double>(elapsed) * 100.0;
        }
      }
      times[s.pid] = t;
      out.push_back(std::move(s));
    }
    // The baseline is replaced as a whole, so processes that have ended drop out of it.
    previous_ = std::move(times);
    previous_at_ = now;
    return out;
  }

  // Passes no Times and leaves the baseline alone, so it sets no CPU percentage and does not
  // disturb the next refresh_all.
  std::optional<ProcessSample> refresh_one(std::uint32_t pid) override {
    for (const Listed& listed : list_snapshot()) {
      if (listed.pid == pid) return sample(listed, nullptr);
    }
    return std::nullopt;
  }

  std::optional<std::uint32_t> session_of(std::uint32_t pid) const override {
    DWORD session = 0;
    if (!ProcessIdToSessionId(pid, &session)) return std::nullopt;
    return session;
  }

  std::uint64_t total_memory() const override {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    // Zero means the amount could not be read.
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
  }

  std::uint32_t logical_processors() const override {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
  }

  Result<std::unique_ptr<SuspendHandle>> open_for_suspend(std::uint32_t pid) const override {
    // The query right serves running(), the suspend right the two native calls.
    UniqueHandle h(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_SUSPEND_RESUME, FALSE, pid));
    if (!h) return make_error(error_with_hresult(GetLastError()));
    return std::unique_ptr<SuspendHandle>(std::make_unique<NativeSuspendHandle>(std::move(h)));
  }

 private:
  struct Times {
    std::uint64_t created = 0;
    std::uint64_t cpu = 0;  // kernel and user time, 100 ns
  };

  // Each field is filled on its own, so one failed query leaves the others intact. A process that
  // cannot be opened still has its id, parent and name from the snapshot, and `times` stays at
  // zero.
  static ProcessSample sample(const Listed& listed, Times* times) {
    ProcessSample s;
    s.pid = listed.pid;
    s.parent_pid = listed.parent;
    s.name = listed.name;
    UniqueHandle h(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, listed.pid));
    if (!h) return s;
    // Windows paths stay within 32767 characters, so one call is enough. `size` goes in as the
    // capacity and comes back as the length without the terminator.
    std::wstring image(32768, L'\0');
    DWORD size = static_cast<DWORD>(image.size());
    if (QueryFullProcessImageNameW(h.get(), 0, image.data(), &size) && size > 0) {
      s.exe_path = win32::from_wide({image.data(), size});
    }
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (K32GetProcessMemoryInfo(h.get(), &counters, sizeof counters)) {
      s.working_set = counters.WorkingSetSize;
    }
    FILETIME created{}, exited{}, kernel{}, user{};
    if (GetProcessTimes(h.get(), &created, &exited, &kernel, &user)) {
      const std::uint64_t c = ticks_of(created);
      // Whole seconds since 1970: 116444736010000000 ticks give 1. The comparison keeps an earlier
      // time from wrapping round.
      s.start_time = c > kEpochTicks ? (c - kEpochTicks) / 10'000'000ull : 0;
      if (times != nullptr) *times = Times{c, ticks_of(kernel) + ticks_of(user)};
    }
    s.owner_sid = owner_sid_of(h.get());
    return s;
  }

  std::map<std::uint32_t, Times> previous_;
  // When the baseline was taken, in FILETIME ticks; 0 until the first refresh_all.
  std::uint64_t previous_at_ = 0;
};

}  // namespace

std::unique_ptr<ProcessList> make_process_list() { return std::make_unique<ToolhelpProcessList>(); }

}  // namespace corvantix::platform
