/*
 * Picks the few needed values out of the server's JSON, testing the type of each before reading
 * it, so an odd field costs only itself. Text that is not JSON is an error for the model list, but
 * merely a skipped line in a stream.
 */
#include "assistant/ollama_replies.h"

#include "core/text.h"
#include "wire/json.h"

namespace corvantix::assistant {

namespace {

std::uint64_t model_size(const wire::Json& value) {
  // Only a whole, non-negative number counts; the reader keeps those as unsigned.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // A negative number, a fraction or a text gives 0, the same as a missing size.
  return 0;
}

// The element must be an object; the caller has tested that.
OllamaModel read_model(const wire::Json& element) {
  OllamaModel m;
  if (auto name = element.find("name"); name != element.end() && name->is_string()) {
    m.name = name->get<std::string>();
  }
  if (auto size = element.find("size"); size != element.end()) m.size = model_size(*size);
  if (auto details = element.find("details"); details != element.end() && details->is_object()) {
    if (auto family = details->find("family"); family != details->end() && family->is_string()) {
      m.family = family->get<std::string>();
    }
  }
  return m;
}

std::optional<std::string> first_of_kind(const std::vector<OllamaModel>& models,
                                         std::string_view kind) {
  for (const OllamaModel& m : models) {
    if (m.name.starts_with(kind) || m.family == kind) return m.name;
  }
  return std::nullopt;
}

}  // namespace

Result<std::vector<OllamaModel>> parse_ollama_tags(std::string_view body) {
  Result<wire::Json> parsed = wire::parse_json(body);
  if (!parsed) return std::move(parsed).take_error();
  std::vector<OllamaModel> models;
  // Valid JSON of another shape gives an empty list, not an error.
  if (!parsed->is_object()) return models;
  auto list = parsed->find("models");
  if (list == parsed->end() || !list->is_array()) return models;
  for (const wire::Json& element : *list) {
    if (!element.is_object()) continue;
    OllamaModel m = read_model(element);
    if (!m.name.empty()) models.push_back(std::move(m));
  }
  return models;
}

// The order matters: the prefix "gemma" also fits "gemma3:4b" and "gemma2:2b", so it comes last.
// With "gemma2:2b" listed before "gemma3:4b", the answer is still "gemma3:4b".
std::optional<std::string> recommend_ollama_model(const std::vector<OllamaModel>& models) {
  for (std::string_view kind : {"gemma3", "gemma2", "gemma"}) {
    if (auto found = first_of_kind(models, kind)) return found;
  }
  return std::nullopt;
}

StreamLine read_stream_line(std::string_view line) {
  StreamLine out;
  if (trim_unicode(line).empty()) {
    out.skipped = true;
    return out;
  }
  Result<wire::Json> parsed = wire::parse_json(line);
  if (!parsed) {
    out.skipped = true;
    return out;
  }
  // JSON that is not an object is not marked skipped; it has no text and is not the end, so the
  // stream simply goes on.
  if (!parsed->is_object()) return out;
  if (auto r = parsed->find("response"); r != parsed->end() && r->is_string()) {
    out.piece = r->get<std::string>();
  }
  if (auto d = parsed->find("done"); d != parsed->end() && d->is_boolean()) {
    out.done = d->get<bool>();
  }
  return out;
}

}  // namespace corvantix::assistant
