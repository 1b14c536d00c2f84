// The model server's replies: the model list of "/api/tags" and one line of a streamed
// answer. Kept models all have names, the recommended one is among them, and the
// status record reads back from its JSON as itself.
#include "assistant/ollama_replies.h"

#include <algorithm>
#include <string>

#include "fuzz_input.h"
#include "wire/json.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::as_text(data, size);
  if (auto models = assistant::parse_ollama_tags(text)) {
    for (const assistant::OllamaModel& m : *models) {
      if (m.name.empty()) fuzzing::fail("a model without a name");
    }
    const std::optional<std::string> pick = assistant::recommend_ollama_model(*models);
    if (pick && std::none_of(models->begin(), models->end(),
                             [&](const assistant::OllamaModel& m) { return m.name == *pick; })) {
      fuzzing::fail("a recommended model that is not listed", *pick);
    }
    const std::string json = wire::encode(*models);
    auto back = wire::decode_text<std::vector<assistant::OllamaModel>>(json);
    if (!back || !(*back == *models)) fuzzing::fail("models that do not read back", json);
  }
  const fuzzing::FirstLine first = fuzzing::split_first_line(text);
  const assistant::StreamLine line = assistant::read_stream_line(first.line);
  if (line.skipped && (!line.piece.empty() || line.done))
    fuzzing::fail("a skipped line with content");
  return 0;
}
