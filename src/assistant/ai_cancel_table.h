#pragma once
// The cancel flags of running assistant streams, by stream id. A stream enters its
// flag when it starts (replacing one of the same id) and removes whatever is stored
// under its id when it ends, on every path; the lock is held only for one of these.
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "runtime/cancel_flag.h"

namespace corvantix::assistant {

class AiCancelTable {
 public:
  void insert(std::string id, runtime::CancelFlag flag);
  void remove(std::string_view id);
  // Sets the flag stored under `id`; false when there is none.
  bool cancel(std::string_view id);
  bool contains(std::string_view id) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, runtime::CancelFlag, std::less<>> flags_;
};

// The process's table.
AiCancelTable& ai_cancel_table();

}  // namespace corvantix::assistant
