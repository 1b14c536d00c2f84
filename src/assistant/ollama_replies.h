#pragma once
// Readers of the model server's replies: the model list of "/api/tags" and one line of a
// streamed "/api/generate" reply. Both are lenient: what does not fit is left out.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/ollama_records.h"
#include "core/result.h"

namespace corvantix::assistant {

// The kept models of a "/api/tags" reply, in the server's order; the parser's message
// when it is not JSON.
Result<std::vector<OllamaModel>> parse_ollama_tags(std::string_view body);

// The first gemma3 model (by name prefix or exact family), else the first gemma2, else
// the first gemma; byte-exact.
std::optional<std::string> recommend_ollama_model(const std::vector<OllamaModel>& models);

struct StreamLine {
  bool skipped = false;  // blank, or not JSON
  std::string piece;     // a non-empty "response", else empty
  bool done = false;     // "done" is true
};

StreamLine read_stream_line(std::string_view line);

}  // namespace corvantix::assistant
