/*
 * Finds a process and its descendants in one pass over /proc, and kills them. The pass maps each
 * parent id to its children, and a walk from the root id turns that map into a list. The kill
 * stops every listed process, lists again to catch late children, and only then sends SIGKILL.
 */
#include "platform/linux/process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>

namespace corvantix::platform::linux_standin {

namespace {

// The parent id from /proc/<pid>/stat; the command name may hold spaces and
// parentheses, so parsing starts after the last ")".
pid_t parent_of(const char* pid_text) {
  std::string path = std::string("/proc/") + pid_text + "/stat";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buf[1024];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return -1;
  std::string_view stat(buf, static_cast<size_t>(n));
  size_t close_paren = stat.rfind(')');
  // In ") S 1234" the parent id starts four bytes after the parenthesis: a space, the state letter
  // and another space come between.
  if (close_paren == std::string_view::npos || close_paren + 4 >= stat.size()) return -1;
  // ") S 1234 ..."
  std::string rest(stat.substr(close_paren + 4));
  return static_cast<pid_t>(std::strtol(rest.c_str(), nullptr, 10));
}

bool is_number(const char* s) {
  if (*s == '\0') return false;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return false;
  }
  return true;
}

}  // namespace

std::vector<pid_t> process_tree(pid_t pid) {
  std::unordered_multimap<pid_t, pid_t> children;
  bool alive = false;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return {};
  while (dirent* e = ::readdir(proc.get())) {
    if (!is_number(e->d_name)) continue;
    pid_t child = static_cast<pid_t>(std::strtol(e->d_name, nullptr, 10));
    pid_t parent = parent_of(e->d_name);
    // A process that ends between the listing and the read of its stat file gives -1 and is left
    // out.
    if (parent < 0) continue;
    if (child == pid) alive = true;
    children.emplace(parent, child);
  }
  std::vector<pid_t> out;
  if (alive) out.push_back(pid);
  std::vector<pid_t> todo{pid};
  while (!todo.empty()) {
    pid_t p = todo.back();
    todo.pop_back();
    auto [first, last] = children.equal_range(p);
    for (auto it = first; it != last; ++it) {
      // The entries are read at different moments, so this check keeps the walk finite should they
      // form a loop.
      if (std::find(out.begin(), out.end(), it->second) != out.end()) continue;
      out.push_back(it->second);
      todo.push_back(it->second);
    }
  }
  return out;
}

bool kill_process_tree(pid_t pid, bool kill_group) {
  // kill(0) and kill(-1) would reach our own group or every process; 1 is init.
  if (pid <= 1) return false;
  std::vector<pid_t> stopped;
  // The second round finds children forked after the first listing but before their parent was
  // stopped.
  for (int round = 0; round < 2; ++round) {
    for (pid_t p : process_tree(pid)) {
      if (std::find(stopped.begin(), stopped.end(), p) != stopped.end()) continue;
      ::kill(p, SIGSTOP);
      stopped.push_back(p);
    }
  }
  bool any = ::kill(pid, SIGKILL) == 0;
  // When pid leads the caller's own group the group kill is skipped, as it would end the caller
  // too.
  if (kill_group && pid != ::getpgrp()) any = (::killpg(pid, SIGKILL) == 0) || any;
  for (pid_t p : stopped) ::kill(p, SIGKILL);
  return any;
}

}  // namespace corvantix::platform::linux_standin
