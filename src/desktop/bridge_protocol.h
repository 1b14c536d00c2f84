#pragma once
// The messages between the page and the back-end, the same for every transport (the
// window's script message handler, the test host's WebSocket) and the same as the
// command driver's lines:
//   page -> back-end   {"id":7,"cmd":"list_modules","args":{...}}   ("args" may be left out)
//   back-end -> page   {"id":7,"ok":<json>}   {"id":7,"err":"text"}
//                      {"event":"scan://progress","payload":<json>}
//                      {"id":null,"err":"text"}   (a page message that could not be read)
//
// Listening is page-local: the back-end sends every event of the page's queue and the
// page script hands each one to the listeners of its name, so listen and stop never
// travel to the back-end.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "commands/dispatch.h"
#include "core/result.h"
#include "runtime/outbound_queue.h"
#include "wire/raw_value.h"

namespace corvantix::desktop {

// How the page script reaches the back-end.
enum class Transport {
  // Posts each request text to window.webkit.messageHandlers.corvantix.postMessage; the
  // shell delivers each outbound message by calling window.__CORVANTIX_RECEIVE__ with it
  // (see webkit_receive_script).
  webkit,
  // Posts each request text through window.chrome.webview.postMessage (WebView2's
  // WebMessageReceived); the shell posts each outbound message text back
  // (PostWebMessageAsString), which the page reads from chrome.webview's "message" event.
  webview2,
  // One WebSocket to kBridgeSocketPath on the page's own host, text frames both ways.
  websocket,
};

// Where the websocket transport connects, on the page's own origin.
inline constexpr std::string_view kBridgeSocketPath = "/__corvantix/socket";

// One call of the page.
struct PageRequest {
  std::uint64_t id = 0;
  std::string cmd;
  wire::RawValue args;  // an empty object when the page left "args" out
};

// Reads one page message. Fails with the JSON reader's or the record decoder's text
// (with its line and column) for anything that is not such a request.
Result<PageRequest> parse_page_message(std::string_view text);

// Outbound texts. `json` and `json_payload` are already-encoded JSON; `error_text` is the
// plain text the page's promise rejects with.
std::string format_reply_ok(std::uint64_t id, std::string_view json);
std::string format_reply_err(std::uint64_t id, std::string_view error_text);
std::string format_event(std::string_view name, std::string_view json_payload);
// The answer to a page message that parse_page_message refused: no call can be named.
std::string format_unreadable(std::string_view error_text);
// A message of the outbound queue as the page receives it.
std::string format_outbound(const runtime::Message& message);

// Parses `text` and hands the call to `handler` (an unknown name is rejected with the
// "Command X not found" text), its reply going to `queue` under the page's id. A message
// that cannot be read calls nothing and comes back as its error text.
Status handle_page_message(std::string_view text, const commands::CommandHandler& handler,
                           const std::shared_ptr<runtime::OutboundQueue>& queue);

// The script that the shell adds to the page before the page's own script runs. It
// defines window.__CORVANTIX__ = { invoke(name, args) -> Promise, listen(event, handler)
// -> stop function }; handlers receive { event, payload }. A call made before the
// WebSocket is open waits for it; once the connection is gone, pending and later calls
// reject with "back-end not connected".
std::string bridge_script(Transport transport);

// The script the window evaluates to hand one outbound message text to the page. The
// text goes in as a string literal that the page parses, so a message is never run as
// code.
std::string webkit_receive_script(std::string_view message_text);

}  // namespace corvantix::desktop
