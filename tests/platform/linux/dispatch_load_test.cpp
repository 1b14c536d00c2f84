// The command interface under load: a few thousand mixed requests (valid calls, wrong
// argument types, unknown commands, huge strings, deep nesting, lines that are no
// request at all) reach one corvantix-dispatch from several writer threads at once.
// The process stays up, answers every request that has an id exactly once and every
// unreadable line once without an id, and its memory does not grow with the number of
// requests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_root.h"
#include "support/test_paths.h"
#include "wire/json.h"

extern char** environ;

namespace corvantix {
namespace {

constexpr int kWriters = 4;
constexpr int kPerWriterAndPhase = 250;
constexpr int kPhases = 3;
constexpr std::size_t kHuge = 1 << 20;

// One request line; `readable` tells whether the driver can find its id.
struct Request {
  std::string line;
  bool readable = true;
};

// The mix, chosen by the request's number.
Request make_request(std::uint64_t id) {
  const std::string head = "{\"id\":" + std::to_string(id) + ",\"cmd\":";
  switch (id % 10) {
    case 0:
    case 1:
      return {head + R"("get_powershell_allowed","args":{}})"};
    case 2:
      return {head + R"("set_powershell_allowed","args":{"allowed":false}})"};
    case 3:  // wrong type
      return {head + R"("set_powershell_allowed","args":{"allowed":"yes"}})"};
    case 4:  // missing argument, arguments of the wrong shape
      return {head + R"("set_powershell_allowed","args":[1,2,3]})"};
    case 5:
      return {head + "\"no_such_command_" + std::to_string(id) + "\"}"};
    case 6:  // a huge text as an argument, and now and then as the command's name
      if (id % 100 == 6) return {head + "\"" + std::string(kHuge, 'c') + "\"}"};
      return {head + R"("set_powershell_allowed","args":{"allowed":")" + std::string(4096, 'x') +
              "\"}}"};
    case 7: {  // nesting the reader accepts, and nesting past its limit (no id then)
      const int depth = id % 20 == 7 ? 100 : 5000;
      return {head + R"("get_powershell_allowed","args":{"deep":)" + std::string(depth, '[') +
                  std::string(depth, ']') + "}}",
              depth < 128};
    }
    case 8:
      return {"{\"id\":" + std::to_string(id) + ",\"cmd\":", false};  // cut short
    default:
      return {head + R"("list_modules","args":{"unknown":{"a":[1,2,{"b":null}]}}})"};
  }
}

long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    long value = 0;
    if (key == "VmRSS:" && status >> value) return value;
    std::getline(status, key);
  }
  return -1;
}

class Driver {
 public:
  explicit Driver(const std::string& winroot) {
    int in[2], out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> env_text = {"CORVANTIX_WINROOT=" + winroot};
    // A sanitizer build keeps freed memory aside; a small quarantine keeps the figures
    // about what the program holds.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env_text.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                       ":quarantine_size_mb=16:thread_local_quarantine_size_kb=256");
    for (char** e = environ; *e; ++e) {
      std::string_view v = *e;
      if (!v.starts_with("CORVANTIX_WINROOT=") && !v.starts_with("ASAN_OPTIONS=")) {
        env_text.emplace_back(v);
      }
    }
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = ::corvantix::testing::test_bin_dir() + "/../corvantix-dispatch";
    char* argv[] = {program.data(), nullptr};
    EXPECT_EQ(::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_child_ = in[1];
    from_child_ = out[0];
    reader_ = std::thread([this] { read_lines(); });
  }

  ~Driver() {
    close_input();
    if (reader_.joinable()) reader_.join();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (from_child_ >= 0) ::close(from_child_);
  }

  pid_t pid() const { return pid_; }

  // Whole lines only: lines longer than a pipe's atomic size would interleave.
  void send(const std::string& line) {
    std::lock_guard lock(write_mutex_);
    const std::string text = line + "\n";
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(to_child_, text.data() + done, text.size() - done);
      ASSERT_GT(n, 0) << "the driver stopped reading";
      done += static_cast<std::size_t>(n);
    }
  }

  // A guard against a hang: false when the lines do not come within two minutes.
  bool wait_for_lines(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(2), [&] { return lines_ >= count; });
  }

  std::map<std::uint64_t, int> answered() {
    std::lock_guard lock(mutex_);
    return answered_;
  }
  int without_id() {
    std::lock_guard lock(mutex_);
    return without_id_;
  }
  std::vector<std::string> strange() {
    std::lock_guard lock(mutex_);
    return strange_;
  }

  void close_input() {
    if (to_child_ >= 0) ::close(to_child_);
    to_child_ = -1;
  }

  int exit_code() {
    close_input();
    if (reader_.joinable()) reader_.join();
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  void read_lines() {
    std::string pending;
    char buffer[1 << 16];
    while (true) {
      const ssize_t n = ::read(from_child_, buffer, sizeof buffer);
      if (n <= 0) return;
      pending.append(buffer, static_cast<std::size_t>(n));
      std::size_t end;
      while ((end = pending.find('\n')) != std::string::npos) {
        take(pending.substr(0, end));
        pending.erase(0, end + 1);
      }
    }
  }

  void take(const std::string& line) {
    auto value = wire::parse_json(line);
    std::lock_guard lock(mutex_);
    ++lines_;
    if (!value || !value->is_object() || !value->contains("id")) {
      strange_.push_back(line.substr(0, 200));
    } else if ((*value)["id"].is_null()) {
      ++without_id_;
    } else {
      ++answered_[(*value)["id"].get<std::uint64_t>()];
    }
    changed_.notify_all();
  }

  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::thread reader_;
  std::mutex write_mutex_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t lines_ = 0;
  std::map<std::uint64_t, int> answered_;
  int without_id_ = 0;
  std::vector<std::string> strange_;
};

TEST(DispatchUnderLoad, AnswersEveryRequestOnceAndStaysWithinItsMemory) {
  testing::TempRoot root;
  Driver driver(root.host_root());
  std::uint64_t next_id = 1;
  std::vector<std::uint64_t> with_id;
  int unreadable = 0;
  std::vector<long> resident;
  for (int phase = 0; phase < kPhases; ++phase) {
    std::vector<std::vector<Request>> shares(kWriters);
    for (int w = 0; w < kWriters; ++w) {
      for (int i = 0; i < kPerWriterAndPhase; ++i) {
        const std::uint64_t id = next_id++;
        Request request = make_request(id);
        if (request.readable) {
          with_id.push_back(id);
        } else {
          ++unreadable;
        }
        shares[w].push_back(std::move(request));
      }
    }
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&driver, &shares, w] {
        for (const Request& r : shares[w]) driver.send(r.line);
      });
    }
    for (auto& t : writers) t.join();
    ASSERT_TRUE(driver.wait_for_lines(next_id - 1)) << "replies stopped in phase " << phase;
    ASSERT_EQ(::kill(driver.pid(), 0), 0) << "the driver is gone";
    resident.push_back(resident_kib(driver.pid()));
  }

  const auto answered = driver.answered();
  for (std::uint64_t id : with_id) {
    auto it = answered.find(id);
    ASSERT_TRUE(it != answered.end()) << "request " << id << " got no reply";
    EXPECT_EQ(it->second, 1) << "request " << id << " was answered " << it->second << " times";
  }
  EXPECT_EQ(answered.size(), with_id.size());
  EXPECT_EQ(driver.without_id(), unreadable);
  EXPECT_TRUE(driver.strange().empty()) << driver.strange().front();
  // The later phases are as big as the first: what the first left resident is all the
  // program keeps (a little room for the allocator).
  EXPECT_LT(resident.back(), resident.front() + 32 * 1024)
      << "resident KiB after each phase: " << resident[0] << ", " << resident[1] << ", "
      << resident[2];
  EXPECT_EQ(driver.exit_code(), 0);
}

}  // namespace
}  // namespace corvantix
