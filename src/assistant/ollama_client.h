#pragma once
// The client of a local Ollama server: its model list with one model recommended, a
// one-shot answer, and a streamed answer sent piece by piece as "ai://chunk" with
// "ai://done" at its end. Every failure is a text inside the answer, never an error.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "assistant/ai_cancel_table.h"
#include "assistant/ollama_records.h"
#include "platform/http.h"

namespace corvantix::assistant {

inline constexpr std::string_view kOllamaBaseUrl = "http://127.0.0.1:11434";
inline constexpr std::string_view kAiChunkEvent = "ai://chunk";
inline constexpr std::string_view kAiDoneEvent = "ai://done";

// The whole exchange, reading of the reply included.
struct OllamaLimits {
  std::chrono::milliseconds tags{3000};
  std::chrono::milliseconds generate{120000};
  std::chrono::milliseconds stream{180000};
  std::chrono::milliseconds connect{30000};
};

struct GenerateRequest {
  std::string model;
  std::string prompt;
  std::optional<std::string> system;  // the key is left out when there is none
};

// {"model":...,"options":{"temperature":0.3},"prompt":...,"stream":...[,"system":...]}:
// compact, keys in alphabetical order.
std::string generate_request_body(const GenerateRequest& request, bool stream);

using AiEventEmitter = std::function<void(std::string_view name, std::string payload)>;

class OllamaClient {
 public:
  // Only tests give another base address or shorter limits.
  explicit OllamaClient(const platform::HttpClient& http,
                        std::string base_url = std::string(kOllamaBaseUrl),
                        OllamaLimits limits = {});

  OllamaStatus status() const;
  OllamaAnswer generate(const GenerateRequest& request) const;
  // Enters a fresh flag in `table` under `stream_id` for as long as it runs; the flag
  // is looked at after each line of the reply.
  OllamaAnswer generate_stream(const GenerateRequest& request, const std::string& stream_id,
                               AiCancelTable& table, const AiEventEmitter& emit) const;

 private:
  Result<std::unique_ptr<platform::HttpExchange>> post(const GenerateRequest& request, bool stream,
                                                       std::chrono::milliseconds deadline) const;

  const platform::HttpClient& http_;
  std::string base_;
  OllamaLimits limits_;
};

// The answers of a job that could not be joined.
OllamaStatus failed_ollama_status();
OllamaAnswer failed_ollama_answer();

}  // namespace corvantix::assistant
