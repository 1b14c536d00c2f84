/*
 * Plain value records that the client fills in and the wire layer names. Each Record
 * specialisation pairs a wire key with a member pointer, so a new member has no key until it is
 * added there too. Failures travel in the `error` members, beside whatever else is known.
 */
#pragma once
// What the assistant commands answer: the model server's status and one answer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "wire/record.h"

namespace corvantix::assistant {

// A parsed list holds no model with an empty name; a missing size or family stays 0 or empty.
struct OllamaModel {
  std::string name;
  std::uint64_t size = 0;  // bytes, as the server reports them
  std::string family;

  bool operator==(const OllamaModel&) const = default;
};

// `running` and `error` can both be set: the server answered, but its model list could not be
// parsed.
struct OllamaStatus {
  bool running = false;  // the server answered
  std::string url;       // the base address asked
  std::vector<OllamaModel> models;
  // The name of one of `models`; none when no model is of a preferred kind.
  std::optional<std::string> recommended;
  std::optional<std::string> error;
};

// A cancelled or broken stream has `ok` false and an error, yet `answer` keeps the text received
// until then.
struct OllamaAnswer {
  bool ok = false;
  std::string model;
  std::string answer;
  std::optional<std::string> error;
  std::uint64_t elapsed_ms = 0;
};

}  // namespace corvantix::assistant

namespace corvantix::wire {

template <>
struct Record<assistant::OllamaModel> {
  static constexpr std::string_view name = "OllamaModel";
  static constexpr auto fields = std::make_tuple(field("name", &assistant::OllamaModel::name),
                                                 field("size", &assistant::OllamaModel::size),
                                                 field("family", &assistant::OllamaModel::family));
};

template <>
struct Record<assistant::OllamaStatus> {
  static constexpr std::string_view name = "OllamaStatus";
  static constexpr auto fields =
      std::make_tuple(field("running", &assistant::OllamaStatus::running),
                      field("url", &assistant::OllamaStatus::url),
                      field("models", &assistant::OllamaStatus::models),
                      field("recommended", &assistant::OllamaStatus::recommended),
                      field("error", &assistant::OllamaStatus::error));
};

// Here one key differs from its member: `elapsed_ms` goes out as "elapsedMs".
template <>
struct Record<assistant::OllamaAnswer> {
  static constexpr std::string_view name = "OllamaAnswer";
  static constexpr auto fields = std::make_tuple(
      field("ok", &assistant::OllamaAnswer::ok), field("model", &assistant::OllamaAnswer::model),
      field("answer", &assistant::OllamaAnswer::answer),
      field("error", &assistant::OllamaAnswer::error),
      field("elapsedMs", &assistant::OllamaAnswer::elapsed_ms));
};

}  // namespace corvantix::wire
