#pragma once
// Toast port: one notification with a title line and a text line, shown under an
// application identifier (Windows: the toast notifier; Linux: notify-send).
#include <memory>
#include <string>

#include "core/result.h"

namespace corvantix::platform {

class Toasts {
 public:
  virtual ~Toasts() = default;
  // The title first, the text second; nothing else is set. The error says why the
  // toast could not be shown.
  virtual Status show(const std::string& app_id, const std::string& title,
                      const std::string& text) const = 0;
};

std::unique_ptr<Toasts> make_system_toasts();

}  // namespace corvantix::platform
