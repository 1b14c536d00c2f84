/*
 * Drives a connection on the calling thread: it gathers the request head, has it routed, and
 * either answers and shuts down or goes on as a bridge session. In a session a second thread turns
 * queued messages into frames while the calling thread reads the page's frames and hands text to
 * the dispatcher. Both write through one locked writer. At the end the queue is closed and the
 * thread joined before the close frame is sent.
 */
#include "testhost/serve_connection.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "commands/app_state.h"
#include "commands/dispatch.h"
#include "desktop/bridge_protocol.h"
#include "runtime/outbound_queue.h"
#include "runtime/runtime.h"
#include "testhost/http_message.h"
#include "testhost/websocket.h"

namespace corvantix::testhost {

namespace {

// Frames from the queue's writer and from the reader (pongs, answers to unreadable
// messages, the close) go out whole, one at a time; after a failed write nothing more
// is tried.
class FrameWriter {
 public:
  explicit FrameWriter(Connection& connection) : connection_(connection) {}

  void send(const std::string& frame) {
    // Held during the whole write, so a pong cannot land in the middle of a queued reply's frame.
    std::lock_guard lock(mutex_);
    if (broken_) return;
    if (!connection_.write(frame)) {
      broken_ = true;
      connection_.shutdown();  // the reader stops too
    }
  }

 private:
  Connection& connection_;
  std::mutex mutex_;
  bool broken_ = false;
};

void answer_and_close(Connection& connection, const HttpResponse& response) {
  (void)connection.write(format_http_response(response));
  connection.shutdown();
}

HttpResponse plain_error(int status, const char* text) {
  HttpResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-store"}};
  r.body = text;
  return r;
}

}  // namespace

void run_bridge_session(Connection& connection, std::string early, const HostServices& services) {
  // Shared, since the dispatcher's event sink and the handling of page messages are given the same
  // queue.
  auto queue = std::make_shared<runtime::OutboundQueue>();
  const commands::Dispatcher dispatcher(services.table, services.state, services.runtime,
                                        runtime::EventSink(queue), services.ctx);
  const commands::CommandHandler handler = dispatcher.handler();
  FrameWriter frames(connection);

  std::thread outbound;
  try {
    // The thread uses queue and frames by reference, so it must be joined before this function
    // returns. It ends when pop gives no message.
    outbound = std::thread([&] {
      while (std::optional<runtime::Message> m = queue->pop()) {
        frames.send(encode_frame(Opcode::text, desktop::format_outbound(*m)));
      }
    });
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "corvantix-testhost: no thread for a bridge: %s\n", e.what());
    // 1011 is the protocol's code for an internal error. No thread was started, so there is
    // nothing to join on this way out.
    frames.send(encode_close(1011));
    connection.shutdown();
    return;
  }

  WebSocketReader reader(kMaxBridgeMessage);
  // The page may send frames right behind its handshake; those bytes were already read with the
  // head and must be parsed before any new ones.
  reader.feed(early);
  std::uint16_t close_code = 0;  // stays 0 when the peer just went away
  char buffer[16 * 1024];
  bool running = true;
  while (running) {
    // One read may hold several frames, so the connection is read again only once the reader asks
    // for more.
    ReadStep step = reader.next();
    switch (step.state) {
      case ReadStep::State::need_more: {
        const std::size_t n = connection.read(buffer, sizeof buffer);
        if (n == 0) {
          running = false;
        } else {
          reader.feed(std::string_view(buffer, n));
        }
        break;
      }
      case ReadStep::State::failed:
        std::fprintf(stderr, "corvantix-testhost: bridge closed: %s\n", step.fail_reason.c_str());
        close_code = step.fail_code;
        running = false;
        break;
      case ReadStep::State::event:
        switch (step.event.kind) {
          case WebSocketEvent::Kind::text: {
            // Only a message that cannot be handled is answered here, directly and past the queue;
            // the session then goes on.
            const Status status = desktop::handle_page_message(step.event.data, handler, queue);
            if (!status) {
              frames.send(encode_frame(Opcode::text, desktop::format_unreadable(status.error())));
            }
            break;
          }
          case WebSocketEvent::Kind::binary:
            // The page sends text only; no command takes raw bytes.
            close_code = kCloseUnsupportedData;
            running = false;
            break;
          case WebSocketEvent::Kind::ping:
            // A pong must carry the ping's own payload.
            frames.send(encode_frame(Opcode::pong, step.event.data));
            break;
          case WebSocketEvent::Kind::pong:
            break;
          case WebSocketEvent::Kind::close:
            // The peer's close is answered with 1000, whatever code it gave.
            close_code = kCloseNormal;
            running = false;
            break;
        }
        break;
    }
  }

  // What is queued goes out before the close frame; replies of work still running are
  // dropped, the page is gone.
  queue->close();
  // Waits until the writer thread has sent its last frame; without it the close frame could
  // overtake queued messages, and frames could be destroyed while in use.
  outbound.join();
  if (close_code != 0) frames.send(encode_close(close_code));
  connection.shutdown();
}

void serve_connection(Connection& connection, const HostServices& services) {
  std::string bytes;
  char buffer[4096];
  std::optional<std::size_t> head_size;
  while (!(head_size = http_head_size(bytes))) {
    // Tested before each read, so at most 16384 + 4096 bytes are ever held here.
    if (bytes.size() > kMaxRequestHead) {
      answer_and_close(connection, plain_error(431, "request head too large\n"));
      return;
    }
    const std::size_t n = connection.read(buffer, sizeof buffer);
    // The peer ended before its head was complete, so there is no request to answer.
    if (n == 0) {
      connection.shutdown();
      return;
    }
    bytes.append(buffer, n);
  }
  // The last read can complete a head that is over the limit: with 16384 bytes held and no blank
  // line yet, the next read may end it at 16390.
  if (*head_size > kMaxRequestHead) {
    answer_and_close(connection, plain_error(431, "request head too large\n"));
    return;
  }
  Result<HttpRequest> request = parse_http_request(std::string_view(bytes).substr(0, *head_size));
  if (!request) {
    answer_and_close(connection, plain_error(400, "bad request\n"));
    return;
  }
  Routed routed = route_request(*request, services.access, services.assets);
  if (!routed.upgrade) {
    answer_and_close(connection, routed.response);
    return;
  }
  if (!connection.write(format_http_response(routed.response))) {
    connection.shutdown();
    return;
  }
  // What follows the head already belongs to the WebSocket stream and is passed on as the
  // session's first bytes.
  run_bridge_session(connection, bytes.substr(*head_size), services);
}

}  // namespace corvantix::testhost
