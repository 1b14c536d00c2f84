#include "platform/win32/process_tree.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/win32/file_time.h"
#include "platform/win32/handle.h"

namespace corvantix::platform::win32 {

namespace {

constexpr DWORD kAccess = PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE;
// Rounds of snapshots, for children started while their parents were being ended.
constexpr int kRounds = 3;

std::uint64_t creation_ticks(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return filetime_ticks(created);
}

std::vector<std::pair<DWORD, DWORD>> snapshot_parents() {
  std::vector<std::pair<DWORD, DWORD>> pairs;  // (process, parent)
  UniqueHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snap) return pairs;
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snap.get(), &entry); more;
       more = Process32NextW(snap.get(), &entry)) {
    pairs.emplace_back(entry.th32ProcessID, entry.th32ParentProcessID);
  }
  return pairs;
}

struct Member {
  UniqueHandle handle;
  std::uint64_t created = 0;
};

// Adds to `tree` the processes of one snapshot that descend from its members; returns
// the new ones, parents before children.
std::vector<DWORD> grow(std::map<DWORD, Member>& tree) {
  const auto pairs = snapshot_parents();
  const DWORD self = GetCurrentProcessId();
  std::vector<DWORD> added;
  for (bool changed = true; changed;) {
    changed = false;
    for (const auto& [pid, parent] : pairs) {
      if (pid == 0 || pid == self || pid == parent || tree.count(pid) != 0) continue;
      auto up = tree.find(parent);
      if (up == tree.end()) continue;
      UniqueHandle h(OpenProcess(kAccess, FALSE, pid));
      if (!h) continue;
      const std::uint64_t created = creation_ticks(h.get());
      if (created < up->second.created) continue;
      tree.emplace(pid, Member{std::move(h), created});
      added.push_back(pid);
      changed = true;
    }
  }
  return added;
}

}  // namespace

bool terminate_tree_by_snapshot(DWORD pid, HANDLE root) {
  UniqueHandle opened;
  if (root == nullptr) {
    opened.reset(OpenProcess(kAccess, FALSE, pid));
    if (!opened) return false;
    root = opened.get();
  }
  // Nothing to end: the caller's handle kept the id of a process that is gone.
  if (WaitForSingleObject(root, 0) == WAIT_OBJECT_0) return false;
  std::map<DWORD, Member> tree;
  tree.emplace(pid, Member{UniqueHandle(), creation_ticks(root)});
  for (int round = 0; round < kRounds; ++round) {
    std::vector<DWORD> added = grow(tree);
    if (added.empty()) break;
    // Children first, so no parent outlives its children long enough to start more.
    std::reverse(added.begin(), added.end());
    for (DWORD child : added) TerminateProcess(tree[child].handle.get(), 1);
  }
  TerminateProcess(root, 1);
  // Terminating is asynchronous; the answer is whether the process has ended.
  return WaitForSingleObject(root, 5000) == WAIT_OBJECT_0;
}

}  // namespace corvantix::platform::win32
