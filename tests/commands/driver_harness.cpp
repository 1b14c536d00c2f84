#include "commands/driver_harness.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include "core/text.h"
#include "core/winpath.h"
#include "support/test_paths.h"

namespace corvantix::testing {

std::string build_root_program(const std::string& name) {
  std::string dir =
      ::corvantix::testing::test_bin_dir();  // the test binary's folder, below the root
  // A host path such as /b/tests becomes Z:\b\tests, so that the winpath functions can take it
  // apart; a path without a leading slash stays as it is.
  if (!dir.empty() && dir.front() == '/') dir = "Z:" + winpath::to_backslashes(dir);
  const std::string root = winpath::parent(dir);
#ifdef _WIN32
  return winpath::join(root, name + ".exe");
#else
  return winpath::join(root, name);
#endif
}

ChildRun run_build_root_program(TempRoot& root, const std::string& name,
                                const std::vector<std::string>& args, const std::string& input) {
  platform::ProcessSpec spec;
  spec.program = build_root_program(name);
  spec.args = args;
  spec.stdin_data = input;
  if (!root.host_root().empty()) spec.env.emplace_back("CORVANTIX_WINROOT", root.host_root());
  ChildRun run;
  auto out = root.ctx().processes->run(spec);
  EXPECT_TRUE(out) << spec.program << ": " << (out ? "" : out.error());
  // A child that could not be run leaves exit_code at -1 and no output, so a caller that expects 0
  // fails too.
  if (!out) return run;
  run.exit_code = out->exit_code;
  std::string text = out->out;
  std::erase(text, '\r');
  if (!text.empty()) {
    run.out = split_collect(text, '\n');
    // Text that ends in a line break splits into one empty piece too many: "a\nb\n" gives a, b and
    // an empty entry, dropped here.
    if (run.out.back().empty()) run.out.pop_back();
  }
  run.err = out->err;
  std::erase(run.err, '\r');
  return run;
}

ChildRun run_driver_child(TempRoot& root, const std::vector<std::string>& requests) {
  std::string input;
  for (const auto& r : requests) input += r + "\n";
  return run_build_root_program(root, "corvantix-dispatch", {}, input);
}

#ifndef _WIN32
DriverSession::DriverSession(TempRoot& root) {
  int in[2], out[2];
  // Close-on-exec keeps the parent's ends out of the child. With a copy of in[1] the child would
  // hold its own input open and never see it end. The duplicates on 0 and 1 do not carry the flag.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipes";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> env = {"CORVANTIX_WINROOT=" + root.host_root()};
  for (char** e = environ; *e != nullptr; ++e) {
    // An inherited value is left out, so the entry placed first is the only one of that name.
    if (!std::string_view(*e).starts_with("CORVANTIX_WINROOT=")) env.emplace_back(*e);
  }
  std::vector<char*> envp;
  // The pointers lead into the strings of env, which must not change before the spawn.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = test_bin_dir() + "/../corvantix-dispatch";
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  EXPECT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  pid_ = pid;
  ::close(in[0]);
  ::close(out[1]);
  // The parent has given up the child's ends by now; if it still held out[1], reading from out[0]
  // would never report the end of the driver's output.
  to_child_ = in[1];
  from_child_ = out[0];
}

DriverSession::~DriverSession() {
  if (to_child_ >= 0) ::close(to_child_);
  if (pid_ > 0) {
    // The wait below relies on the driver ending once its input is closed. One that has already
    // failed to reply in time may not, so it is killed first.
    if (hung_) ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (from_child_ >= 0) ::close(from_child_);
}

std::string DriverSession::call(int id, const std::string& request) {
  const std::string line = request + "\n";
  for (std::size_t done = 0; done < line.size();) {
    const ssize_t n = ::write(to_child_, line.data() + done, line.size() - done);
    if (n <= 0) return {};
    done += static_cast<std::size_t>(n);
  }
  // The comma belongs to the match: the head for id 2 does not fit a reply with id 21.
  const std::string head = "{\"id\":" + std::to_string(id) + ",";
  for (;;) {
    // Lines that do not match are taken out and lost, so replies have to be asked for in the order
    // they come. What follows the matching line stays in pending_ for the next call.
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      std::string reply = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (reply.starts_with(head)) return reply;
    }
    // Only a guard against a hang of the driver.
    pollfd ready{from_child_, POLLIN, 0};
    // The limit of 120 seconds starts anew with each wait, so a driver that keeps sending events
    // is not cut off.
    if (::poll(&ready, 1, 120'000) <= 0) {
      ADD_FAILURE() << "no reply to request " << id;
      hung_ = true;
      return {};
    }
    char buffer[1 << 16];
    const ssize_t n = ::read(from_child_, buffer, sizeof buffer);
    if (n <= 0) return {};
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}
#endif

}  // namespace corvantix::testing
