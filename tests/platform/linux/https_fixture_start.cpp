// Starts tests/tools/https_fixture.py for this test run. Its standard input is a pipe
// that only this process holds, so the server ends when the run ends, however it ends.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "support/https_fixture.h"
#include "support/test_paths.h"

namespace corvantix::testing {

std::string start_https_fixture(std::string& why) {
  std::string state = "/tmp/corvantix-https-XXXXXX";
  if (::mkdtemp(state.data()) == nullptr) {
    why = "cannot make a folder for the HTTPS fixture server";
    return {};
  }
  int input[2];
  if (::pipe2(input, O_CLOEXEC) != 0) {
    why = "cannot make a pipe for the HTTPS fixture server";
    return {};
  }
  const std::string script = ::corvantix::testing::fixtures_dir() + "/../tools/https_fixture.py";
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(input[0], 0);
    ::execlp("python3", "python3", script.c_str(), "--state", state.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(input[0]);
  if (child < 0) {
    why = "cannot start the HTTPS fixture server";
    return {};
  }
  // input[1] stays open (and unread) for the life of the test run.
  return state;
}

}  // namespace corvantix::testing
