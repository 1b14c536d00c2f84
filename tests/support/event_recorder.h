#pragma once
// The events a run emits (name and payload text as sent), in order, for tests of
// features that take an emitter function. Waits only guard a hang.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace corvantix::testing {

struct RecordedEvent {
  std::string name;
  std::string payload;
};

class EventRecorder {
 public:
  std::function<void(std::string_view, std::string)> emitter() {
    return [this](std::string_view name, std::string payload) {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(name), std::move(payload)});
      changed_.notify_all();
    };
  }
  std::vector<RecordedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Each event as "<name> <payload>".
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const RecordedEvent& e : events()) out.push_back(e.name + " " + e.payload);
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }
  bool await_count(std::size_t n) {
    return await([n](const std::vector<RecordedEvent>& events) { return events.size() >= n; });
  }
  // Until an event of that name has a payload holding `text`.
  bool await_payload(std::string_view name, std::string_view text) {
    return await([&](const std::vector<RecordedEvent>& events) {
      for (const RecordedEvent& e : events) {
        if (e.name == name && e.payload.find(text) != std::string::npos) return true;
      }
      return false;
    });
  }

 private:
  bool await(const std::function<bool(const std::vector<RecordedEvent>&)>& done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return done(events_); });
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
};

}  // namespace corvantix::testing
