/*
 * Provides both ends of the exchange between page and back-end: the script that runs in the page
 * and the JSON texts that cross over. A page message is parsed, turned into an invocation with a
 * reply handle bound to the page's id, and given to the command handler. Replies and events come
 * back as queue messages, which format_outbound turns into the texts that the script's receive
 * function understands. The script is assembled from a shared opening and one transport ending,
 * and neither half is complete alone.
 */
#include "desktop/bridge_protocol.h"

#include <optional>
#include <utility>

#include "commands/request_line.h"
#include "wire/json.h"

namespace corvantix::desktop {

namespace {

// The part both transports share: pending calls by id, listeners by event name, and
// what to do with one inbound message. `post(text)` is defined by the transport part and
// answers false when the back-end cannot be reached.
constexpr std::string_view kCommonScript = R"js((function () {
  "use strict";
  if (window.__CORVANTIX__) return;
  var NOT_CONNECTED = "back-end not connected";
  var pending = new Map();
  var listeners = new Map();
  var nextId = 1;
  var post = null;

  function failAll(reason) {
    var calls = Array.from(pending.values());
    pending.clear();
    calls.forEach(function (call) { call.reject(reason); });
  }

  function deliverEvent(name, payload) {
    var entries = listeners.get(name);
    if (!entries) return;
    // A copy: a handler may stop itself or others while the event is handed out.
    Array.from(entries).forEach(function (entry) {
      try {
        entry.handler({ event: name, payload: payload });
      } catch (error) {
        // One broken handler must not keep the event from the others.
        setTimeout(function () { throw error; });
      }
    });
  }

  function receive(message) {
    if (typeof message === "string") {
      try {
        message = JSON.parse(message);
      } catch (error) {
        console.error("corvantix bridge: unreadable message", error);
        return;
      }
    }
    if (message === null || typeof message !== "object") return;
    if (typeof message.event === "string") {
      deliverEvent(message.event, message.payload);
      return;
    }
    if (message.id === null) {
      console.error("corvantix bridge: the back-end could not read a request: " + message.err);
      return;
    }
    var call = pending.get(message.id);
    if (!call) return;
    pending.delete(message.id);
    if (Object.prototype.hasOwnProperty.call(message, "err")) {
      call.reject(message.err);
    } else {
      call.resolve(message.ok);
    }
  }

  function invoke(name, args) {
    return new Promise(function (resolve, reject) {
      var id = nextId++;
      var text;
      try {
        text = JSON.stringify({ id: id, cmd: String(name), args: args == null ? {} : args });
      } catch (error) {
        reject(error && error.message ? error.message : String(error));
        return;
      }
      pending.set(id, { resolve: resolve, reject: reject });
      var sent = false;
      try {
        sent = post !== null && post(text);
      } catch (error) {
        sent = false;
      }
      if (!sent) {
        pending.delete(id);
        reject(NOT_CONNECTED);
      }
    });
  }

  // Page-local: the back-end sends every event, this filters by name.
  function listen(event, handler) {
    var name = String(event);
    var entry = { handler: handler };
    var entries = listeners.get(name);
    if (!entries) {
      entries = new Set();
      listeners.set(name, entries);
    }
    entries.add(entry);
    return function stop() {
      var current = listeners.get(name);
      if (!current) return;
      current.delete(entry);
      if (current.size === 0) listeners.delete(name);
    };
  }

  function define(name, value) {
    Object.defineProperty(window, name, { value: value, writable: false, configurable: false });
  }
)js";

// Continues the function that kCommonScript leaves open, fills in `post` and closes it. Without
// the message handler `post` stays null, so every invoke rejects as not connected. The receive
// function needs a window property here because the shell calls it from outside the closure. Both
// properties are non-configurable, so running the script twice would throw if kCommonScript did
// not return early once __CORVANTIX__ exists.
constexpr std::string_view kWebkitScript = R"js(
  var channel = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.corvantix;
  if (channel) {
    post = function (text) {
      channel.postMessage(text);
      return true;
    };
  }
  define("__CORVANTIX_RECEIVE__", receive);
  define("__CORVANTIX__", Object.freeze({ invoke: invoke, listen: listen }));
})();
)js";

// WebView2's own channel: requests go out through chrome.webview.postMessage, and each
// text the window posts (PostWebMessageAsString) arrives as a "message" event.
constexpr std::string_view kWebView2Script = R"js(
  var webview = window.chrome && window.chrome.webview;
  if (webview) {
    post = function (text) {
      webview.postMessage(text);
      return true;
    };
    webview.addEventListener("message", function (event) {
      if (typeof event.data === "string") receive(event.data);
    });
  }
  define("__CORVANTIX__", Object.freeze({ invoke: invoke, listen: listen }));
})();
)js";

// No reconnection: a page whose socket closed is reloaded by whoever drives it.
constexpr std::string_view kWebsocketScript = R"js(
  var socket = null;
  var open = false;
  var closed = false;
  var waiting = [];
  try {
    var scheme = location.protocol === "https:" ? "wss://" : "ws://";
    socket = new WebSocket(scheme + location.host + SOCKET_PATH);
  } catch (error) {
    closed = true;
  }
  if (socket) {
    socket.onopen = function () {
      open = true;
      var texts = waiting;
      waiting = [];
      texts.forEach(function (text) { socket.send(text); });
    };
    socket.onmessage = function (event) {
      if (typeof event.data === "string") receive(event.data);
    };
    socket.onclose = function () {
      open = false;
      closed = true;
      waiting = [];
      failAll(NOT_CONNECTED);
    };
  }
  post = function (text) {
    if (closed) return false;
    if (open) socket.send(text);
    else waiting.push(text);
    return true;
  };
  define("__CORVANTIX__", Object.freeze({ invoke: invoke, listen: listen }));
})();
)js";

}  // namespace

Result<PageRequest> parse_page_message(std::string_view text) {
  Result<commands::RequestLine> line = commands::parse_request_line(text);
  // The parser's error is handed on without added context; the caller decides how the page hears
  // of it.
  if (!line) return std::move(line).take_error();
  PageRequest request;
  // The page counts its ids up from 1 and finds the waiting promise by this number, so it has to
  // come back unchanged in the reply.
  request.id = line->id;
  request.cmd = std::move(line->cmd);
  request.args = std::move(line->args);
  return request;
}

// `json` is inserted as it stands and must be one complete JSON value: id 7 with [1,2] gives
// {"id":7,"ok":[1,2]}. An empty text would make the whole message unreadable to the page, which
// then logs it and leaves the promise pending.
std::string format_reply_ok(std::uint64_t id, std::string_view json) {
  return "{\"id\":" + std::to_string(id) + ",\"ok\":" + std::string(json) + "}";
}

// Unlike the ok value, the error is plain text and has to be quoted here. The page tests whether
// "err" is present, not what it holds, so an empty error text still rejects the call.
std::string format_reply_err(std::uint64_t id, std::string_view error_text) {
  return "{\"id\":" + std::to_string(id) + ",\"err\":" + wire::quote(error_text) + "}";
}

// The page looks for a string "event" before it looks at the id, which is why an event carries no
// id. Only the name is quoted; the payload must already be valid JSON, since it is inserted
// unchanged.
std::string format_event(std::string_view name, std::string_view json_payload) {
  return "{\"event\":" + wire::quote(name) + ",\"payload\":" + std::string(json_payload) + "}";
}

// The null id makes the page write the error to its console instead of searching its pending
// calls.
std::string format_unreadable(std::string_view error_text) {
  return "{\"id\":null,\"err\":" + wire::quote(error_text) + "}";
}

// The kind decides how the payload is read: as encoded JSON for a good reply or an event, as plain
// text for an error. Replies use the id and events use the name.
std::string format_outbound(const runtime::Message& message) {
  switch (message.kind) {
    case runtime::MessageKind::reply_ok:
      return format_reply_ok(message.id, message.payload);
    case runtime::MessageKind::reply_err:
      return format_reply_err(message.id, message.payload);
    // Leaves the switch for the return below, so a kind without a case of its own would also be
    // sent as an event.
    case runtime::MessageKind::event:
      break;
  }
  return format_event(message.name, message.payload);
}

// Success means only that the request was read and handed over. How the command itself ends is
// reported through the reply handle, not through this status.
Status handle_page_message(std::string_view text, const commands::CommandHandler& handler,
                           const std::shared_ptr<runtime::OutboundQueue>& queue) {
  Result<PageRequest> request = parse_page_message(text);
  if (!request) return std::move(request).take_error();
  commands::CommandInvocation invocation;
  invocation.name = std::move(request->cmd);
  invocation.args = std::move(request->args);
  // The handle has to be in place before the next line, which moves the invocation away.
  invocation.reply = runtime::ReplyHandle(queue, request->id);
  commands::deliver_invocation(handler, std::move(invocation));
  return Status::success();
}

std::string bridge_script(Transport transport) {
  std::string script(kCommonScript);
  // Exactly one ending may follow the shared part, because each ending closes the function that
  // the shared part opened.
  switch (transport) {
    case Transport::webkit:
      script += kWebkitScript;
      break;
    case Transport::webview2:
      script += kWebView2Script;
      break;
    case Transport::websocket:
      // This declaration must stand between the two parts: the socket code reads SOCKET_PATH as
      // soon as it runs, and inside the open function the name does not become a global. The
      // quoted path serves as a JavaScript string literal.
      script += "  var SOCKET_PATH = " + wire::quote(kBridgeSocketPath) + ";";
      script += kWebsocketScript;
      break;
  }
  return script;
}

// The message is encoded twice: {"id":7,"ok":1} is passed as "{\"id\":7,\"ok\":1}", and the
// receive function undoes the outer text with JSON.parse. The webkit form of the bridge script
// must have run in the page first, because it defines the function called here.
std::string webkit_receive_script(std::string_view message_text) {
  return "window.__CORVANTIX_RECEIVE__(" + wire::quote(message_text) + ");";
}

}  // namespace corvantix::desktop
