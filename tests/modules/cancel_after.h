#pragma once
// A progress sink that asks an engine to stop from its `after`-th look on.
#include <cstdint>
#include <string_view>

#include "modules/scan_hooks.h"

namespace corvantix::testing {

class CancelAfter final : public ScanProgressSink {
 public:
  explicit CancelAfter(int after) : after_(after) {}
  bool cancelled() const override { return ++looks_ >= after_; }
  void counted(std::string_view, std::uint64_t) override {}

 private:
  int after_;
  mutable int looks_ = 0;
};

}  // namespace corvantix::testing
