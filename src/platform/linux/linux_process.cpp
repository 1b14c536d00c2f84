/*
 * Starts host programs with posix_spawn from Windows-style specs and follows them to their end. A
 * spec is resolved to a host program, argument list and environment; spawn then wires up pipes and
 * hands the process to a LinuxChild, whose threads move stdout, stderr and stdin. run collects the
 * output as text, start cuts it into lines for handlers, and spawn_detached leaves the program on
 * its own with no pipes. Each program gets its own process group, which killing a tree relies on.
 */
#include "platform/linux/linux_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <functional>
#include <mutex>
#include <thread>

#include "core/text.h"
#include "platform/linux/fd.h"
#include "platform/linux/host_env.h"
#include "platform/linux/os_error.h"
#include "platform/linux/process_tree.h"
#include "platform/linux/standin.h"
#include "platform/linux/windows_args.h"

namespace corvantix::platform::linux_standin {

namespace {

// Receives the bytes of one pipe as they come, then one empty chunk at its end.
using Sink = std::function<void(std::string_view chunk)>;

struct Pipe {
  Fd read, write;
};

Result<Pipe> make_pipe() {
  int fds[2];
  // Close-on-exec keeps these ends out of other programs started meanwhile, which would otherwise
  // hold them open and delay end of file. The copies dup2 makes on 0, 1 and 2 lack the flag, so
  // the child keeps those.
  if (::pipe2(fds, O_CLOEXEC) != 0) return last_os_error();
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

class SpawnActions {
 public:
  SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ::posix_spawnattr_init(&attr_); }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attr_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

// Complete lines to a handler; what is left at the end of a stream without a final line
// break is a line too.
class LineSplitter {
 public:
  explicit LineSplitter(LineHandler handler) : handler_(std::move(handler)) {}

  // Chunks may break anywhere: "ab\r\ncd" emits "ab" and keeps "cd", and a following "e\n" then
  // emits "cde".
  void feed(std::string_view chunk) {
    for (;;) {
      size_t nl = chunk.find('\n');
      if (nl == std::string_view::npos) break;
      pending_.append(chunk.substr(0, nl));
      emit();
      chunk.remove_prefix(nl + 1);
    }
    pending_.append(chunk);
  }

  void finish() {
    if (!pending_.empty()) emit();
  }

 private:
  void emit() {
    // Stripped here and not in feed, because the '\r' may have come at the end of an earlier
    // chunk. An empty line still reaches the handler.
    if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
    if (handler_) handler_(pending_);
    pending_.clear();
  }

  LineHandler handler_;
  std::string pending_;
};

void read_all(int fd, const Sink& sink) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Zero is end of file, and a read error ends the stream the same way. Data chunks thus have at
    // least one byte and can't be taken for the empty end mark.
    if (n <= 0) break;
    sink(std::string_view(buf, static_cast<size_t>(n)));
  }
  sink(std::string_view());  // end of the stream
}

// A child that stops reading closes the pipe; the write then fails with EPIPE instead
// of SIGPIPE ending this whole process, because the signal is blocked on this thread.
void write_all_then_close(Fd fd, const std::string& data) {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  std::string_view rest = data;
  while (!rest.empty()) {
    ssize_t n = ::write(fd.get(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<size_t>(n));
  }
  // A SIGPIPE raised by the failed write is still pending on this thread; taking it with a zero
  // timeout clears it without waiting. The pipe closes when fd goes out of scope, which gives the
  // child end of file on its stdin.
  sigset_t pending;
  if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
    timespec zero{};
    sigtimedwait(&pipe_signal, nullptr, &zero);
  }
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // For example, a child ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);  // as shells report it
  return -1;
}

// One running program with its pipe threads. It goes from started to reaped (exit status
// collected) to finished (threads joined too). wait_mutex_ lets one waiter work at a time, and
// state_mutex_ guards the flags and the use of pid_. wait takes them in that order, while
// kill_tree takes just state_mutex_, so it can cut short a wait in progress.
class LinuxChild final : public ChildProcess {
 public:
  LinuxChild(Sink out, Sink err) : out_sink_(std::move(out)), err_sink_(std::move(err)) {}

  ~LinuxChild() override {
    // Reader threads call the handlers; they must be gone before the handlers are.
    if (!started_) return;
    // Dropping the object ends a program that is still running. If posix_spawn failed, start was
    // not called and there is nothing to kill or join.
    if (!finished()) kill_tree();
    wait();
  }

  void start(pid_t pid, Fd out, Fd err, Fd in, const std::string& stdin_data) {
    pid_ = pid;
    started_ = true;
    // Both outputs are drained at once, since a child blocked on a full stderr pipe would not get
    // to finish its stdout. The threads hold this, so the object must stay at its address until
    // wait has joined them; handlers run on these threads and so must not call wait.
    out_reader_ = std::thread([this, fd = std::move(out)] { read_all(fd.get(), out_sink_); });
    err_reader_ = std::thread([this, fd = std::move(err)] { read_all(fd.get(), err_sink_); });
    if (in.get() >= 0) {
      // The input is copied because the caller's spec may be gone before the child has read it
      // all.
      stdin_writer_ = std::thread([fd = std::move(in), data = stdin_data]() mutable {
        write_all_then_close(std::move(fd), data);
      });
    }
  }

  std::uint32_t pid() const override { return static_cast<std::uint32_t>(pid_); }

  int wait() override {
    std::lock_guard wait_lock(wait_mutex_);
    if (finished()) return exit_code_;
    // Waits without reaping, so that kill_tree never signals a recycled id.
    siginfo_t info{};
    // The ended child stays a zombie after this, which keeps its id reserved. state_mutex_ is not
    // held here, as kill_tree would otherwise block for as long as the program runs.
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    {
      // Reaping and setting reaped_ happen under one lock, so kill_tree sees either an id that is
      // still reserved or the flag. The child has already ended, so waitpid doesn't hold the lock
      // for long.
      std::lock_guard lock(state_mutex_);
      int status = 0;
      pid_t r;
      do {
        r = ::waitpid(pid_, &status, 0);
      } while (r < 0 && errno == EINTR);
      exit_code_ = r == pid_ ? exit_code_of(status) : -1;
      reaped_ = true;
    }
    // Descendants may still hold the pipes open; they end when the last one closes.
    if (out_reader_.joinable()) out_reader_.join();
    if (err_reader_.joinable()) err_reader_.join();
    if (stdin_writer_.joinable()) stdin_writer_.join();
    std::lock_guard lock(state_mutex_);
    finished_ = true;
    return exit_code_;
  }

  bool kill_tree() override {
    std::lock_guard lock(state_mutex_);
    if (finished_) return false;
    // Once reaped, only the group (descendants holding the pipes) is left to kill.
    if (reaped_) return pid_ != ::getpgrp() && ::killpg(pid_, SIGKILL) == 0;
    return kill_process_tree(pid_, true);
  }

 private:
  bool finished() {
    std::lock_guard lock(state_mutex_);
    return finished_;
  }

  Sink out_sink_, err_sink_;
  pid_t pid_ = -1;
  bool started_ = false;
  std::thread out_reader_, err_reader_, stdin_writer_;
  std::mutex wait_mutex_;
  std::mutex state_mutex_;
  bool reaped_ = false;
  bool finished_ = false;
  int exit_code_ = -1;
};

bool is_executable_file(const std::string& path) {
  struct stat st;
  // The regular-file test matters because access with X_OK also succeeds on a directory that can
  // be searched.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> child_environment(const ProcessSpec& spec) {
  auto env = host_environment();
  for (const auto& [name, value] : spec.env) {
    // The inherited entry goes first, so the name doesn't appear twice. With A=1 on the host, a
    // spec value of 2 gives A=2, and an entry without a value removes A. For a repeated name the
    // later entry wins.
    std::erase_if(env, [&](const auto& e) { return e.first == name; });
    if (value) env.emplace_back(name, *value);
  }
  std::vector<std::string> out;
  out.reserve(env.size());
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

// The result points into texts, which must stay alive and unchanged until posix_spawn has
// returned. The extra slot is the null that ends argv and envp.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

class LinuxProcessLauncher final : public ProcessLauncher {
 public:
  explicit LinuxProcessLauncher(std::string root) : root_(std::move(root)) {}

  Result<ProcessOutput> run(const ProcessSpec& spec) const override {
    auto out = std::make_shared<std::string>();
    auto err = std::make_shared<std::string>();
    auto child = spawn(
        spec, [out](std::string_view c) { out->append(c); },
        [err](std::string_view c) { err->append(c); });
    if (!child) return std::move(child).take_error();
    int code = (*child)->wait();
    // The strings can be moved out because wait has joined the reader threads that append to them.
    return ProcessOutput{code, std::move(*out), std::move(*err)};
  }

  Result<std::unique_ptr<ChildProcess>> start(const ProcessSpec& spec, LineHandler on_out,
                                              LineHandler on_err) const override {
    auto out = std::make_shared<LineSplitter>(std::move(on_out));
    auto err = std::make_shared<LineSplitter>(std::move(on_err));
    auto child = spawn(
        spec,
        [out](std::string_view c) {
          // The empty chunk marks the end of the stream and flushes a last line that has no line
          // break.
          if (c.empty()) {
            out->finish();
          } else {
            out->feed(c);
          }
        },
        [err](std::string_view c) {
          if (c.empty()) {
            err->finish();
          } else {
            err->feed(c);
          }
        });
    if (!child) return std::move(child).take_error();
    return std::unique_ptr<ChildProcess>(std::move(*child));
  }

  Result<std::uint32_t> spawn_detached(const ProcessSpec& spec) const override {
    auto target = resolve(spec);
    if (!target) return std::move(target).take_error();
    std::vector<std::string> argv_texts = std::move(target->argv);
    std::vector<std::string> env_texts = child_environment(spec);
    auto argv = pointers(argv_texts);
    auto envp = pointers(env_texts);
    SpawnActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
    std::string dir;
    if (!spec.working_dir.empty()) {
      dir = to_host(root_, spec.working_dir);
      ::posix_spawn_file_actions_addchdir_np(actions.get(), dir.c_str());
    }
    // Group 0 means the child's own id, so the program leads its own group and kill_tree(pid) can
    // recognise that later. The empty mask keeps signals blocked on the calling thread from
    // staying blocked in the program.
    SpawnAttributes attr;
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    ::posix_spawnattr_setpgroup(attr.get(), 0);
    ::posix_spawnattr_setsigmask(attr.get(), &none);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, target->program.c_str(), actions.get(), attr.get(), argv.data(),
                           envp.data());
    if (rc != 0) return os_error(rc);
    // Nobody waits for it, so a thread of its own reaps it when it ends.
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return static_cast<std::uint32_t>(pid);
  }

  bool kill_tree(std::uint32_t pid) const override {
    // pid_t is signed here: 4294967295 would turn into -1, and kill takes negative numbers as
    // groups or as every process it may signal.
    if (pid > static_cast<std::uint32_t>(INT_MAX)) return false;
    auto p = static_cast<pid_t>(pid);
    // The flag says whether p leads its own group, as programs started by this launcher do at
    // first. For a process inside someone else's group it is false.
    return kill_process_tree(p, p > 1 && ::getpgid(p) == p);
  }

  std::optional<std::string> find_in_path(const std::string& name) const override {
    auto found = find_host_program(name);
    if (!found) return std::nullopt;
    return from_host(root_, *found);
  }

  std::string system_program(const std::string& name) const override {
    // This is a Windows path; since it contains a backslash, resolve maps it with to_host and
    // doesn't search PATH.
    return "C:\\Windows\\System32\\" + name;
  }

 private:
  struct Target {
    std::string program;  // host path
    std::vector<std::string> argv;
  };

  Result<Target> resolve(const ProcessSpec& spec) const {
    Target t;
    std::string arg0;
    // A bare name is searched in PATH and stays argv[0] as written. A name with either kind of
    // slash is mapped to the host, and the host path becomes argv[0].
    if (spec.program.find_first_of("\\/") == std::string::npos) {
      auto found = find_host_program(spec.program);
      if (!found) return os_error(ENOENT);
      t.program = *found;
      arg0 = spec.program;
    } else {
      t.program = to_host(root_, spec.program);
      arg0 = t.program;
    }
    t.argv.push_back(arg0);
    // raw_args is a whole Windows command line, split here into arguments; when it is set,
    // spec.args is not used.
    if (spec.raw_args) {
      for (auto& a : split_windows_args(*spec.raw_args)) t.argv.push_back(std::move(a));
    } else {
      t.argv.insert(t.argv.end(), spec.args.begin(), spec.args.end());
    }
    return t;
  }

  Result<std::unique_ptr<LinuxChild>> spawn(const ProcessSpec& spec, Sink out, Sink err) const {
    auto target = resolve(spec);
    if (!target) return std::move(target).take_error();
    const std::string program = target->program;
    std::vector<std::string> argv_texts = std::move(target->argv);
    std::vector<std::string> env_texts = child_environment(spec);
    auto argv = pointers(argv_texts);
    auto envp = pointers(env_texts);

    auto out_pipe = make_pipe();
    if (!out_pipe) return std::move(out_pipe).take_error();
    auto err_pipe = make_pipe();
    if (!err_pipe) return std::move(err_pipe).take_error();
    // Stays without descriptors when there is no input; the child's stdin is then /dev/null and
    // reads end of file at once.
    Pipe in_pipe;
    if (!spec.stdin_data.empty()) {
      auto p = make_pipe();
      if (!p) return std::move(p).take_error();
      in_pipe = std::move(*p);
    }

    SpawnActions actions;
    if (in_pipe.read.get() >= 0) {
      ::posix_spawn_file_actions_adddup2(actions.get(), in_pipe.read.get(), 0);
    } else {
      ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    }
    ::posix_spawn_file_actions_adddup2(actions.get(), out_pipe->write.get(), 1);
    ::posix_spawn_file_actions_adddup2(actions.get(), err_pipe->write.get(), 2);
    std::string dir;
    if (!spec.working_dir.empty()) {
      dir = to_host(root_, spec.working_dir);
      ::posix_spawn_file_actions_addchdir_np(actions.get(), dir.c_str());
    }

    SpawnAttributes attr;
    // Blocked and ignored signals carry over an exec. The child therefore gets an empty mask and
    // the default SIGPIPE action, so that writing to a closed pipe ends it as usual.
    sigset_t none, pipe_signal;
    sigemptyset(&none);
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    ::posix_spawnattr_setflags(
        attr.get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    ::posix_spawnattr_setpgroup(attr.get(), 0);  // its own group: kill_tree reaches it all
    ::posix_spawnattr_setsigmask(attr.get(), &none);
    ::posix_spawnattr_setsigdefault(attr.get(), &pipe_signal);

    // Created before the process, so a started program has an owner ready. If posix_spawn fails,
    // the object is destroyed unstarted and the pipe ends close with their Fd objects.
    auto child = std::make_unique<LinuxChild>(std::move(out), std::move(err));
    pid_t pid = -1;
    int rc =
        ::posix_spawn(&pid, program.c_str(), actions.get(), attr.get(), argv.data(), envp.data());
    if (rc != 0) return os_error(rc);
    // Only the child keeps the ends it uses, so end of file arrives when it is done.
    in_pipe.read.reset();
    out_pipe->write.reset();
    err_pipe->write.reset();
    child->start(pid, std::move(out_pipe->read), std::move(err_pipe->read),
                 std::move(in_pipe.write), spec.stdin_data);
    return child;
  }

  std::string root_;
};

}  // namespace

std::optional<std::string> find_host_program(const std::string& name) {
  // A name with a separator is refused, so the search can't leave the PATH folders.
  if (name.empty() || name.find_first_of("\\/") != std::string::npos) return std::nullopt;
  auto path = host_getenv("PATH");
  if (!path) return std::nullopt;
  for (const auto& dir : split_collect(*path, ':')) {
    if (dir.empty() || dir.front() != '/') continue;  // never the working folder
    // With PATH=/usr/bin:/bin/ the name "sh" tries /usr/bin/sh, then /bin/sh, and the first
    // executable regular file wins.
    std::string candidate = dir.back() == '/' ? dir + name : dir + "/" + name;
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::unique_ptr<ProcessLauncher> make_process_launcher(std::string host_root) {
  return std::make_unique<LinuxProcessLauncher>(std::move(host_root));
}

}  // namespace corvantix::platform::linux_standin
