// Process port over CreateProcessW: no console window, pipes for the three standard
// handles, one thread per pipe.
#include <windows.h>

#include <mutex>
#include <thread>

#include "core/winpath.h"
#include "platform/process.h"
#include "platform/win32/environment_block.h"
#include "platform/win32/handle.h"
#include "platform/win32/os_error.h"
#include "platform/win32/ports.h"
#include "platform/win32/process_tree.h"
#include "platform/win32/program_search.h"
#include "platform/win32/system_paths.h"
#include "platform/win32/wide.h"

namespace corvantix::platform::win32 {

namespace {

// The child's pipe ends are inheritable only inside this lock, from just before
// CreateProcessW until they are closed, so no other child started at the same time
// (where the handle list is not honoured) inherits them and keeps a pipe open.
std::mutex g_inheritance_mutex;

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void data(std::string_view bytes) = 0;
  virtual void end() = 0;
};

// Complete lines to a handler; the line break ("\n" or "\r\n") is not part of the
// line, and a last line without one still counts.
class LineSink final : public OutputSink {
 public:
  explicit LineSink(LineHandler handler) : handler_(std::move(handler)) {}

  void data(std::string_view bytes) override {
    pending_.append(bytes);
    size_t start = 0;
    for (size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1) {
      emit(std::string_view(pending_).substr(start, nl - start));
    }
    pending_.erase(0, start);
  }

  void end() override {
    if (!pending_.empty()) emit(pending_);
    pending_.clear();
  }

 private:
  void emit(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (handler_) handler_(std::string(line));
  }

  LineHandler handler_;
  std::string pending_;
};

class CollectSink final : public OutputSink {
 public:
  explicit CollectSink(std::string& out) : out_(out) {}
  void data(std::string_view bytes) override { out_.append(bytes); }
  void end() override {}

 private:
  std::string& out_;
};

struct Pipe {
  UniqueHandle read;
  UniqueHandle write;
};

Result<Pipe> make_pipe() {
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, nullptr, 0)) return last_os_error();
  return Pipe{UniqueHandle(r), UniqueHandle(w)};
}

void pump(UniqueHandle pipe, std::unique_ptr<OutputSink> sink) {
  char buffer[8192];
  DWORD got = 0;
  // A zero-byte read is an empty write of the child, not the end: the end is the
  // failure once every write end is closed.
  while (ReadFile(pipe.get(), buffer, sizeof buffer, &got, nullptr)) {
    if (got > 0) sink->data({buffer, got});
  }
  sink->end();
}

void feed(UniqueHandle pipe, std::string data) {
  std::string_view rest(data);
  while (!rest.empty()) {
    DWORD wrote = 0;
    const DWORD chunk = rest.size() > (1u << 20) ? (1u << 20) : static_cast<DWORD>(rest.size());
    if (!WriteFile(pipe.get(), rest.data(), chunk, &wrote, nullptr)) break;
    rest.remove_prefix(wrote);
  }
}

class AttributeList {
 public:
  explicit AttributeList(DWORD count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, count, 0, &size);
    storage_ = std::make_unique<unsigned char[]>(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
    if (InitializeProcThreadAttributeList(list, count, 0, &size)) list_ = list;
  }
  ~AttributeList() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::unique_ptr<unsigned char[]> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

std::optional<std::string> env_value(const wchar_t* name) {
  std::wstring value(512, L'\0');
  for (;;) {
    const DWORD length =
        GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) return std::nullopt;
    if (length < value.size()) return from_wide(std::wstring_view(value).substr(0, length));
    value.assign(length, L'\0');
  }
}

// A bare name goes through the PATH search (never the current folder); a path is
// used as written; an elevated process starts full paths only.
Result<std::string> resolve_program(const std::string& program, ProgramLookup lookup) {
  const std::optional<std::string> found = launch_program(
      program, lookup, env_value(L"PATH").value_or(""), env_value(L"PATHEXT").value_or(""));
  if (found) return *found;
  return os_error(ERROR_FILE_NOT_FOUND);
}

// The command line the child receives. With raw arguments: the program always in
// double quotes (a Windows name cannot hold one), then a space and the text verbatim
// when there is any. The program itself is given to CreateProcessW apart, so nothing in
// the line can choose another one.
std::string command_line_of(const ProcessSpec& spec, const std::string& program) {
  if (spec.raw_args) {
    std::string line = "\"" + program + "\"";
    if (!spec.raw_args->empty()) line += " " + *spec.raw_args;
    return line;
  }
  return build_windows_command_line(program, spec.args);
}

bool kill_tree_of(DWORD pid, HANDLE root, HANDLE job);

class Win32Child final : public ChildProcess {
 public:
  Win32Child(UniqueHandle process, UniqueHandle job, DWORD pid)
      : process_(std::move(process)), job_(std::move(job)), pid_(pid) {}

  void start_threads(Pipe in, Pipe out, Pipe err, std::string stdin_data,
                     std::unique_ptr<OutputSink> out_sink, std::unique_ptr<OutputSink> err_sink) {
    out_reader_ = std::thread(pump, std::move(out.read), std::move(out_sink));
    err_reader_ = std::thread(pump, std::move(err.read), std::move(err_sink));
    // Written on a thread of its own: a child that writes before it reads would
    // otherwise block on a full output pipe while we block on its input.
    if (!stdin_data.empty()) {
      stdin_writer_ = std::thread(feed, std::move(in.write), std::move(stdin_data));
    }
  }

  ~Win32Child() override { wait(); }

  std::uint32_t pid() const override { return pid_; }

  int wait() override {
    std::lock_guard<std::mutex> lock(wait_mutex_);
    if (!waited_) {
      WaitForSingleObject(process_.get(), INFINITE);
      for (std::thread* t : {&out_reader_, &err_reader_, &stdin_writer_}) {
        if (t->joinable()) t->join();
      }
      DWORD code = 0;
      exit_code_ = GetExitCodeProcess(process_.get(), &code) ? static_cast<int>(code) : -1;
      waited_ = true;
    }
    return exit_code_;
  }

  bool kill_tree() override { return kill_tree_of(pid_, process_.get(), job_.get()); }

 private:
  UniqueHandle process_;
  UniqueHandle job_;  // every process of the tree, also those whose parent has ended
  DWORD pid_;
  std::thread out_reader_, err_reader_, stdin_writer_;
  std::mutex wait_mutex_;
  bool waited_ = false;
  int exit_code_ = -1;
};

Result<std::unique_ptr<Win32Child>> launch(const ProcessSpec& spec, ProgramLookup lookup,
                                           std::unique_ptr<OutputSink> out_sink,
                                           std::unique_ptr<OutputSink> err_sink) {
  auto program = resolve_program(spec.program, lookup);
  if (!program) return std::move(program).take_error();
  std::wstring application = to_wide(*program);
  std::wstring command_line = to_wide(command_line_of(spec, *program));

  std::optional<std::wstring> environment;
  if (!spec.env.empty()) {
    auto block = build_environment_block(current_environment_entries(), spec.env);
    if (!block) return std::move(block).take_error();
    environment = std::move(*block);
  }
  const std::wstring working_dir = to_wide(spec.working_dir);

  auto in = make_pipe();
  if (!in) return std::move(in).take_error();
  auto out = make_pipe();
  if (!out) return std::move(out).take_error();
  auto err = make_pipe();
  if (!err) return std::move(err).take_error();

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in->read.get();
  si.StartupInfo.hStdOutput = out->write.get();
  si.StartupInfo.hStdError = err->write.get();
  HANDLE inherited[3] = {in->read.get(), out->write.get(), err->write.get()};
  // Suspended until it is in its job, so nothing it starts escapes the job.
  DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
  AttributeList attributes(1);
  if (attributes.get() != nullptr &&
      UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                sizeof inherited, nullptr, nullptr)) {
    si.lpAttributeList = attributes.get();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }

  PROCESS_INFORMATION pi{};
  DWORD start_error = ERROR_SUCCESS;
  {
    std::lock_guard<std::mutex> lock(g_inheritance_mutex);
    for (HANDLE h : inherited) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                        environment ? environment->data() : nullptr,
                        working_dir.empty() ? nullptr : working_dir.c_str(), &si.StartupInfo,
                        &pi)) {
      start_error = GetLastError();
    }
    // The child holds its own copies now; ours would keep the pipes from ending.
    in->read.reset();
    out->write.reset();
    err->write.reset();
  }
  if (start_error != ERROR_SUCCESS) return os_error(start_error);
  UniqueHandle process(pi.hProcess);
  UniqueHandle thread(pi.hThread);
  // Without a job (nesting refused by an old system) the tree is still found by
  // its parent links.
  UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  if (job && !AssignProcessToJobObject(job.get(), process.get())) job.reset();
  if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    const DWORD code = GetLastError();
    TerminateProcess(process.get(), 1);
    return os_error(code);
  }

  auto child = std::make_unique<Win32Child>(std::move(process), std::move(job), pi.dwProcessId);
  child->start_threads(std::move(*in), std::move(*out), std::move(*err), spec.stdin_data,
                       std::move(out_sink), std::move(err_sink));
  return child;
}

Result<ProcessOutput> run_to_end(const ProcessSpec& spec, ProgramLookup lookup) {
  ProcessOutput output;
  auto child = launch(spec, lookup, std::make_unique<CollectSink>(output.out),
                      std::make_unique<CollectSink>(output.err));
  if (!child) return std::move(child).take_error();
  output.exit_code = (*child)->wait();
  return output;
}

// True when something of the tree was running and has been ended.
bool kill_tree_of(DWORD pid, HANDLE root, HANDLE job) {
  ProcessSpec taskkill;
  taskkill.program = system_program_path("taskkill.exe");
  taskkill.args = {"/T", "/F", "/PID", std::to_string(pid)};
  auto result = run_to_end(taskkill, ProgramLookup::full_paths_only);
  const bool by_taskkill = result && result->exit_code == 0;
  if (job != nullptr) {
    // taskkill follows parent links only; a process whose parent has already ended
    // (Wine's start.exe leaves such) is reached through the job.
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    const bool running = QueryInformationJobObject(job, JobObjectBasicAccountingInformation,
                                                   &accounting, sizeof accounting, nullptr) &&
                         accounting.ActiveProcesses > 0;
    const bool by_job = running && TerminateJobObject(job, 1);
    if (by_taskkill || by_job) return true;
    if (running) return terminate_tree_by_snapshot(pid, root);
    return false;
  }
  return by_taskkill || terminate_tree_by_snapshot(pid, root);
}

class Win32ProcessLauncher final : public ProcessLauncher {
 public:
  explicit Win32ProcessLauncher(ProgramLookup lookup) : lookup_(lookup) {}

  Result<ProcessOutput> run(const ProcessSpec& spec) const override {
    return run_to_end(spec, lookup_);
  }

  Result<std::unique_ptr<ChildProcess>> start(const ProcessSpec& spec, LineHandler on_out,
                                              LineHandler on_err) const override {
    auto child = launch(spec, lookup_, std::make_unique<LineSink>(std::move(on_out)),
                        std::make_unique<LineSink>(std::move(on_err)));
    if (!child) return std::move(child).take_error();
    return std::unique_ptr<ChildProcess>(std::move(*child));
  }

  Result<std::uint32_t> spawn_detached(const ProcessSpec& spec) const override {
    auto program = resolve_program(spec.program, lookup_);
    if (!program) return std::move(program).take_error();
    std::wstring application = to_wide(*program);
    std::wstring command_line = to_wide(command_line_of(spec, *program));
    std::optional<std::wstring> environment;
    if (!spec.env.empty()) {
      auto block = build_environment_block(current_environment_entries(), spec.env);
      if (!block) return std::move(block).take_error();
      environment = std::move(*block);
    }
    const std::wstring working_dir = to_wide(spec.working_dir);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // No handles inherited and none kept: the child owns nothing of ours and may outlive us.
    if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                        environment ? environment->data() : nullptr,
                        working_dir.empty() ? nullptr : working_dir.c_str(), &si, &pi)) {
      return last_os_error();
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<std::uint32_t>(pi.dwProcessId);
  }

  bool kill_tree(std::uint32_t pid) const override { return kill_tree_of(pid, nullptr, nullptr); }

  std::optional<std::string> find_in_path(const std::string& name) const override {
    if (lookup_ == ProgramLookup::full_paths_only) return std::nullopt;
    return search_path(name, env_value(L"PATH").value_or(""), env_value(L"PATHEXT").value_or(""));
  }

  std::string system_program(const std::string& name) const override {
    return system_program_path(name);
  }

 private:
  ProgramLookup lookup_;
};

}  // namespace

std::unique_ptr<ProcessLauncher> make_process_launcher() {
  return make_process_launcher(process_program_lookup());
}

std::unique_ptr<ProcessLauncher> make_process_launcher(ProgramLookup lookup) {
  return std::make_unique<Win32ProcessLauncher>(lookup);
}

}  // namespace corvantix::platform::win32
