/*
 * Reads request lines from a stream, passes each to a dispatcher and prints the replies and events
 * as JSON lines. The calling thread parses and delivers, command bodies answer through a shared
 * outbound queue, and a writer thread drains that queue. Two counts, calls made and replies
 * written, decide when an exit request is passed on and when the input side may finish. Teardown
 * has a fixed order: await the replies, destroy the runtime, close the queue, join the writer.
 */
#include "commands/driver.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "commands/app_state.h"
#include "commands/dispatch.h"
#include "commands/request_line.h"
#include "runtime/outbound_queue.h"
#include "runtime/runtime.h"
#include "wire/json.h"

namespace corvantix::commands {

namespace {

// The line of a message in three parts. The payload, a reply's largest part by far (a
// scan's runs to megabytes), is written where it lies rather than copied into the line.
struct OutputLine {
  std::string head;
  // A view into the message's payload, so the message must outlive the line; `run_driver` keeps it
  // in `m` until the write is done.
  std::string_view body;
  std::string tail;
};

// An ok payload and an event payload are already JSON and go in as they are; error text and event
// names are plain text and are quoted here.
OutputLine output_line(const runtime::Message& m) {
  switch (m.kind) {
    case runtime::MessageKind::reply_ok:
      return {"{\"id\":" + std::to_string(m.id) + ",\"ok\":", m.payload, "}"};
    case runtime::MessageKind::reply_err:
      return {
          "{\"id\":" + std::to_string(m.id) + ",\"err\":" + wire::quote(m.payload) + "}", {}, {}};
    case runtime::MessageKind::event:
      break;
  }
  return {"{\"event\":" + wire::quote(m.name) + ",\"payload\":", m.payload, "}"};
}

// Writes whole lines only, from the queue's reader and from the input reader.
class LineOutput {
 public:
  explicit LineOutput(std::ostream& out) : out_(out) {}

  // The flush comes before the count, so a thread woken by the new count knows the line has been
  // flushed.
  void write(const OutputLine& line, bool is_reply) {
    std::lock_guard lock(mutex_);
    out_ << line.head << line.body << line.tail << '\n';
    out_.flush();
    if (is_reply) {
      ++replies_;
      changed_.notify_all();
    }
  }

  std::uint64_t replies() {
    std::lock_guard lock(mutex_);
    return replies_;
  }

  void wait_for_replies(std::uint64_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return replies_ >= count; });
  }

 private:
  std::ostream& out_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t replies_ = 0;
};

bool blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

}  // namespace

void run_driver(std::istream& in, std::ostream& out, const CommandTable& table,
                platform::Context& ctx, std::function<void(int code)> on_exit) {
  LineOutput output(out);
  auto queue = std::make_shared<runtime::OutboundQueue>();
  std::atomic<std::uint64_t> calls = 0;
  // The exit asked for, and the calls whose replies must be out before it happens.
  std::mutex exit_mutex;
  // The exit code and the number of calls made when it was asked for: with three calls out it
  // stores 3, and `on_exit` waits until three replies are written.
  std::optional<std::pair<int, std::uint64_t>> exit_asked;
  bool exit_done = false;
  auto exit_when_answered = [&] {
    std::lock_guard lock(exit_mutex);
    if (!exit_asked || exit_done || output.replies() < exit_asked->second) return;
    exit_done = true;
    if (on_exit) on_exit(exit_asked->first);
  };
  std::thread writer([&] {
    while (std::optional<runtime::Message> m = queue->pop()) {
      const bool reply = m->kind != runtime::MessageKind::event;
      output.write(output_line(*m), reply);
      if (reply) exit_when_answered();
    }
  });

  {
    runtime::Runtime runtime;
    auto state = std::make_shared<AppState>();
    state->exit_request.attach([&](int code) {
      std::lock_guard lock(exit_mutex);
      if (!exit_asked) exit_asked = std::pair{code, calls.load()};
    });
    Dispatcher dispatcher(table, state, runtime, runtime::EventSink(queue), ctx);
    const CommandHandler handler = dispatcher.handler();
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (blank(line)) continue;
      Result<RequestLine> request = parse_request_line(line);
      if (!request) {
        // Not flagged as a reply, because this line was never added to `calls`; counting it would
        // end the final wait one reply early.
        output.write({"{\"id\":null,\"err\":" + wire::quote(request.error()) + "}", {}, {}}, false);
        continue;
      }
      CommandInvocation invocation;
      invocation.name = std::move(request->cmd);
      invocation.args = std::move(request->args);
      invocation.reply = runtime::ReplyHandle(queue, request->id);
      // Counted before delivery, because the command may run and ask for the exit before
      // `deliver_invocation` returns.
      ++calls;
      deliver_invocation(handler, std::move(invocation));
    }
    output.wait_for_replies(calls);
  }
  queue->close();
  writer.join();
}

}  // namespace corvantix::commands
