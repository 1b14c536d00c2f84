/*
 * Talks to the model server over HTTP and turns each outcome, good or bad, into a filled-in
 * record. Requests go through `checked`, which makes an HTTP error status a failure. The one-shot
 * calls read the reply whole and parse it once; the streamed call cuts it into lines with
 * ReplyLines and emits an event for each piece of text. While a stream runs, StreamSlot keeps its
 * cancel flag in the shared table, where a cancel by id can find it.
 */
#include "assistant/ollama_client.h"

#include <variant>

#include "assistant/ollama_replies.h"
#include "core/text.h"
#include "wire/json.h"
#include "wire/writer.h"

namespace corvantix::assistant {

namespace {

// Replies read whole: far more than a model list or one answer needs.
constexpr std::size_t kReplyLimit = 64u * 1024 * 1024;
constexpr std::size_t kReadPiece = 8192;

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time cannot make the difference
// negative.
std::uint64_t elapsed_ms(Clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A status of 400 or more fails like a refused connection.
Result<std::unique_ptr<platform::HttpExchange>> checked(
    Result<std::unique_ptr<platform::HttpExchange>> sent) {
  // A transport failure passes through unchanged. A 404 becomes "HTTP status 404", which `status`
  // then reports as "Ollama not reachable: HTTP status 404".
  if (!sent) return sent;
  const int status = (*sent)->status();
  if (status >= 400) return make_error("HTTP status " + std::to_string(status));
  return sent;
}

struct EndOfReply {};
struct ReadFailure {
  std::string why;
};
using LineRead = std::variant<std::string, EndOfReply, ReadFailure>;

// Lines of a newline-delimited reply: a line ends at LF, which goes with one CR before
// it; what is left at the end is a last line.
class ReplyLines {
 public:
  explicit ReplyLines(platform::HttpExchange& exchange) : exchange_(exchange) {}

  // Buffered lines are handed out before more is read, because one piece may hold several lines or
  // only part of one. "a\r\nb" gives "a", then "b" once the reply has ended.
  LineRead next() {
    for (;;) {
      if (std::size_t nl = pending_.find('\n'); nl != std::string::npos) {
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return checked_line(std::move(line));
      }
      if (ended_) {
        if (pending_.empty()) return EndOfReply{};
        std::string line = std::move(pending_);
        // A moved-from string has no specified content; clearing it makes the next call report the
        // end of the reply.
        pending_.clear();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return checked_line(std::move(line));
      }
      Result<std::string> piece = exchange_.read(kReadPiece);
      if (!piece) return ReadFailure{piece.error()};
      // An empty piece marks the end of the reply; `ended_` keeps later calls from reading again.
      if (piece->empty()) {
        ended_ = true;
      } else {
        pending_ += *piece;
      }
    }
  }

 private:
  // Checked per line, not per piece: a piece boundary may fall inside a multi-byte character.
  static LineRead checked_line(std::string line) {
    if (!is_valid_utf8(line)) return ReadFailure{"a line of the reply is not valid UTF-8"};
    return line;
  }

  platform::HttpExchange& exchange_;
  std::string pending_;
  bool ended_ = false;
};

std::string chunk_payload(std::string_view delta, std::string_view stream_id) {
  return "{\"delta\":" + wire::quote(delta) + ",\"streamId\":" + wire::quote(stream_id) + "}";
}

// No elapsed time means the stream was cancelled, and the time is then left out of the payload.
std::string done_payload(std::string_view stream_id, std::optional<std::uint64_t> elapsed) {
  if (!elapsed) return "{\"cancelled\":true,\"streamId\":" + wire::quote(stream_id) + "}";
  return "{\"cancelled\":false,\"elapsedMs\":" + std::to_string(*elapsed) +
         ",\"streamId\":" + wire::quote(stream_id) + "}";
}

// Removes the stream's entry, whichever run stored it, on every way out.
class StreamSlot {
 public:
  // Keeps a reference to `id`, so the string must outlive the slot; the table gets its own copy as
  // key.
  StreamSlot(AiCancelTable& table, const std::string& id, runtime::CancelFlag flag)
      : table_(table), id_(id) {
    table_.insert(id, std::move(flag));
  }
  ~StreamSlot() { table_.remove(id_); }
  StreamSlot(const StreamSlot&) = delete;
  StreamSlot& operator=(const StreamSlot&) = delete;

 private:
  AiCancelTable& table_;
  const std::string& id_;
};

}  // namespace

std::string generate_request_body(const GenerateRequest& request, bool stream) {
  std::string body =
      "{\"model\":" + wire::quote(request.model) +
      ",\"options\":{\"temperature\":0.3},\"prompt\":" + wire::quote(request.prompt) +
      ",\"stream\":" + (stream ? "true" : "false");
  // Added last to keep the keys in alphabetical order: "stream" sorts before "system".
  if (request.system) body += ",\"system\":" + wire::quote(*request.system);
  return body + "}";
}

OllamaClient::OllamaClient(const platform::HttpClient& http, std::string base_url,
                           OllamaLimits limits)
    : http_(http), base_(std::move(base_url)), limits_(limits) {}

// Has three outcomes: no usable reply leaves `running` false with an error; a reply that cannot be
// parsed sets both `running` and an error; a parsed one gives the models, perhaps none, and a
// recommendation if one fits.
OllamaStatus OllamaClient::status() const {
  OllamaStatus out;
  out.url = base_;
  platform::HttpRequest request;
  request.url = base_ + "/api/tags";
  request.connect_timeout = limits_.connect;
  request.deadline = limits_.tags;
  auto sent = checked(http_.send(request));
  Result<std::string> body = sent ? platform::read_http_body(**sent, kReplyLimit)
                                  : Result<std::string>(make_error(sent.error()));
  if (!body) {
    out.error = "Ollama not reachable: " + body.error();
    return out;
  }
  out.running = true;
  Result<std::vector<OllamaModel>> models = parse_ollama_tags(*body);
  if (!models) {
    out.error = "Bad response: " + models.error();
    return out;
  }
  out.models = std::move(*models);
  out.recommended = recommend_ollama_model(out.models);
  return out;
}

Result<std::unique_ptr<platform::HttpExchange>> OllamaClient::post(
    const GenerateRequest& request, bool stream, std::chrono::milliseconds deadline) const {
  platform::HttpRequest http_request;
  http_request.method = "POST";
  http_request.url = base_ + "/api/generate";
  http_request.headers = {{"Content-Type", "application/json"}};
  http_request.body = generate_request_body(request, stream);
  http_request.connect_timeout = limits_.connect;
  http_request.deadline = deadline;
  return checked(http_.send(http_request));
}

// A JSON reply without a text "response" still counts as success, with an empty answer. The
// elapsed time is set on failure too.
OllamaAnswer OllamaClient::generate(const GenerateRequest& request) const {
  const Clock::time_point start = Clock::now();
  OllamaAnswer out;
  out.model = request.model;
  auto sent = post(request, false, limits_.generate);
  Result<std::string> body = sent ? platform::read_http_body(**sent, kReplyLimit)
                                  : Result<std::string>(make_error(sent.error()));
  if (!body) {
    out.error = "Request failed: " + body.error();
  } else if (Result<wire::Json> reply = wire::parse_json(*body); !reply) {
    out.error = "Bad JSON: " + reply.error();
  } else {
    out.ok = true;
    if (reply->is_object()) {
      if (auto r = reply->find("response"); r != reply->end() && r->is_string()) {
        out.answer = r->get<std::string>();
      }
    }
  }
  out.elapsed_ms = elapsed_ms(start);
  return out;
}

// The text is both emitted piece by piece and gathered in the returned answer. A failed request or
// read is reported in the returned answer alone, without a done event.
OllamaAnswer OllamaClient::generate_stream(const GenerateRequest& request,
                                           const std::string& stream_id, AiCancelTable& table,
                                           const AiEventEmitter& emit) const {
  const Clock::time_point start = Clock::now();
  const runtime::CancelFlag flag;
  // The table holds a copy while the loop below asks `flag`, so a cancel arrives only if copies of
  // a CancelFlag share their state. Entered before the request is sent, so a cancel made during
  // the connection is noticed at the first line.
  const StreamSlot slot(table, stream_id, flag);
  OllamaAnswer out;
  out.model = request.model;
  auto sent = post(request, true, limits_.stream);
  if (!sent) {
    out.error = "Request failed: " + sent.error();
    out.elapsed_ms = elapsed_ms(start);
    return out;
  }
  ReplyLines lines(**sent);
  for (;;) {
    LineRead read = lines.next();
    // Tested before the flag: a reply that has already ended counts as complete even if a cancel
    // came in meanwhile.
    if (std::holds_alternative<EndOfReply>(read)) break;
    // Tested before the read failure, so a read that breaks after a cancel is reported as the
    // cancel. The text gathered so far stays in the answer.
    if (flag.is_cancelled()) {
      emit(kAiDoneEvent, done_payload(stream_id, std::nullopt));
      out.error = "Cancelled by user";
      out.elapsed_ms = elapsed_ms(start);
      return out;
    }
    if (auto* failure = std::get_if<ReadFailure>(&read)) {
      out.error = "read error: " + failure->why;
      out.elapsed_ms = elapsed_ms(start);
      return out;
    }
    const StreamLine line = read_stream_line(std::get<std::string>(read));
    if (line.skipped) continue;
    if (!line.piece.empty()) {
      out.answer += line.piece;
      emit(kAiChunkEvent, chunk_payload(line.piece, stream_id));
    }
    // Comes after the emit because the line that says "done" may carry text as well. Whatever
    // follows that line is not read.
    if (line.done) break;
  }
  emit(kAiDoneEvent, done_payload(stream_id, elapsed_ms(start)));
  out.ok = true;
  out.elapsed_ms = elapsed_ms(start);
  return out;
}

// Made without a client, so the address stays empty as well.
OllamaStatus failed_ollama_status() {
  OllamaStatus out;
  out.error = "join error";
  return out;
}

OllamaAnswer failed_ollama_answer() {
  OllamaAnswer out;
  out.error = "join error";
  return out;
}

}  // namespace corvantix::assistant
