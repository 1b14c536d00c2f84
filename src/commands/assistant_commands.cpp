/*
 * Answers the Ollama commands: a status query, a generation in one piece, a streamed generation
 * and its cancellation. Each body reads its arguments first, moves them into a blocking job and
 * waits for the outcome. Only unreadable arguments make a command fail; a job that did not finish
 * is answered with a prepared failure value instead. The streaming and cancelling commands meet in
 * ai_cancel_table under the stream id, so a cancellation has to run while the streaming body is
 * still waiting.
 */
#include "commands/assistant_commands.h"

#include <utility>

#include "assistant/ollama_client.h"
#include "runtime/runtime.h"
#include "wire/writer.h"

namespace corvantix::commands {

namespace {

// Shared by both generating commands. The first argument that cannot be read ends it, in the order
// model, prompt, system; only system may be absent.
Result<assistant::GenerateRequest> generate_arguments(std::string_view cmd,
                                                      const wire::Arguments& args) {
  Result<std::string> model = wire::arg_text(cmd, "model", args);
  if (!model) return std::move(model).take_error();
  Result<std::string> prompt = wire::arg_text(cmd, "prompt", args);
  if (!prompt) return std::move(prompt).take_error();
  Result<std::optional<std::string>> system = wire::arg_opt<std::string>(cmd, "system", args);
  if (!system) return std::move(system).take_error();
  return assistant::GenerateRequest{std::move(*model), std::move(*prompt), std::move(*system)};
}

Result<std::string> ollama_status_body(CommandEnv& env, const wire::Arguments&) {
  auto job = env.runtime.spawn_blocking([] {
    // Made inside the job and held in a local, since OllamaClient is given a reference to it and
    // needs it until the call returns.
    const auto http = platform::make_http_client();
    return assistant::OllamaClient(*http).status();
  });
  auto outcome = job.join();
  return wire::encode(outcome ? *outcome : assistant::failed_ollama_status());
}

Result<std::string> ollama_generate_body(CommandEnv& env, const wire::Arguments& args) {
  Result<assistant::GenerateRequest> request = generate_arguments("ollama_generate", args);
  if (!request) return std::move(request).take_error();
  auto job = env.runtime.spawn_blocking([request = std::move(*request)] {
    const auto http = platform::make_http_client();
    return assistant::OllamaClient(*http).generate(request);
  });
  auto outcome = job.join();
  return wire::encode(outcome ? *outcome : assistant::failed_ollama_answer());
}

Result<std::string> ollama_generate_stream_body(CommandEnv& env, const wire::Arguments& args) {
  constexpr std::string_view cmd = "ollama_generate_stream";
  Result<std::string> stream_id = wire::arg_text(cmd, "streamId", args);
  if (!stream_id) return std::move(stream_id).take_error();
  Result<assistant::GenerateRequest> request = generate_arguments(cmd, args);
  if (!request) return std::move(request).take_error();
  // The job owns its inputs: the event sink is copied, the id and the request are moved in.
  // Neither of those two may be used in this function afterwards.
  auto job = env.runtime.spawn_blocking(
      [events = env.events, id = std::move(*stream_id), request = std::move(*request)] {
        const auto http = platform::make_http_client();
        return assistant::OllamaClient(*http).generate_stream(
            request, id, assistant::ai_cancel_table(),
            [&events](std::string_view name, std::string payload) {
              events.emit(std::string(name), std::move(payload));
            });
      });
  // The whole answer is returned only after generate_stream has ended; until then the caller hears
  // of progress through the emitted events.
  auto outcome = job.join();
  return wire::encode(outcome ? *outcome : assistant::failed_ollama_answer());
}

Result<std::string> cancel_ollama_stream_body(CommandEnv& env, const wire::Arguments& args) {
  Result<std::string> stream_id = wire::arg_text("cancel_ollama_stream", "streamId", args);
  if (!stream_id) return std::move(stream_id).take_error();
  auto job = env.runtime.spawn_blocking(
      [id = std::move(*stream_id)] { return assistant::ai_cancel_table().cancel(id); });
  Result<bool> outcome = job.join();
  // The first test asks whether the job finished, the second what cancel answered. Both an
  // unfinished job and a cancel that returned false therefore give "false", written directly as
  // JSON text.
  return std::string(outcome && *outcome ? "true" : "false");
}

}  // namespace

std::vector<CommandSpec> assistant_commands() {
  return {
      {"ollama_status", Mode::background, ollama_status_body},
      {"ollama_generate", Mode::background, ollama_generate_body},
      {"ollama_generate_stream", Mode::background, ollama_generate_stream_body},
      {"cancel_ollama_stream", Mode::background, cancel_ollama_stream_body},
  };
}

}  // namespace corvantix::commands
