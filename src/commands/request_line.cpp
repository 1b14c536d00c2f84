/*
 * Turns the text of one call into its id, command name and raw arguments. The record decoder fills
 * a private envelope, whose args member has a codec that copies the JSON without judging it.
 * parse_request_line then moves the parts into the public RequestLine, or passes the decoder's
 * error on as it came.
 */
#include "commands/request_line.h"

#include <optional>
#include <utility>

#include "wire/json.h"
#include "wire/record.h"

namespace corvantix::commands {

namespace {

// The arguments as they came, repeats included: they belong to the command's decoding.
struct CallArguments {
  wire::RawValue value;
};

struct RequestEnvelope {
  std::uint64_t id = 0;
  std::string cmd;
  std::optional<CallArguments> args;
};

}  // namespace
}  // namespace corvantix::commands

template <>
struct corvantix::wire::Codec<corvantix::commands::CallArguments> {
  // Cannot fail, so whatever shape the arguments have, they never make the envelope itself
  // unreadable.
  static bool decode(const Json& v, corvantix::commands::CallArguments& out, DecodeError&) {
    detail::copy_json(v, out.value.get());
    return true;
  }
  static void encode(const corvantix::commands::CallArguments& v, Sink& sink) {
    sink.value(v.value.get());
  }
};

template <>
struct corvantix::wire::Record<corvantix::commands::RequestEnvelope> {
  using R = corvantix::commands::RequestEnvelope;
  static constexpr std::string_view name = "RequestEnvelope";
  static constexpr auto fields =
      std::make_tuple(field("id", &R::id), field("cmd", &R::cmd), field("args", &R::args));
};

namespace corvantix::commands {

Result<RequestLine> parse_request_line(std::string_view text) {
  Result<RequestEnvelope> envelope = wire::decode_text<RequestEnvelope>(text);
  if (!envelope) return std::move(envelope).take_error();
  RequestLine line;
  line.id = envelope->id;
  line.cmd = std::move(envelope->cmd);
  // {"id":7,"cmd":"list_modules"} gives id 7 and the arguments {}, so a command decodes its
  // arguments the same way whether or not any were sent.
  line.args =
      envelope->args ? std::move(envelope->args->value) : wire::RawValue(wire::Json::object());
  return line;
}

}  // namespace corvantix::commands
