#include "forensics/intern_text.h"

#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_set>

namespace corvantix::forensics {

namespace {

// A node-based set: an element keeps its address however the table grows.
struct InternTable {
  std::shared_mutex mutex;
  std::unordered_set<std::string> texts;
};

InternTable& table() {
  static InternTable* t = new InternTable;  // never destroyed: the texts outlive every user
  return *t;
}

}  // namespace

std::string_view intern_text(std::string_view text) {
  InternTable& t = table();
  const std::string key(text);
  {
    std::shared_lock lock(t.mutex);
    if (auto it = t.texts.find(key); it != t.texts.end()) return *it;
  }
  std::unique_lock lock(t.mutex);
  return *t.texts.insert(key).first;
}

}  // namespace corvantix::forensics
