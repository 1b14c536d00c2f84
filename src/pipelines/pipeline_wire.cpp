/*
 * Converts pipelines to and from JSON: the entry functions hand over to the general wire codec,
 * while times and schedules are handled by hand in wire::detail. A schedule is an object whose
 * "kind" names the alternative; decoding finds that tag first and then reads the fields that
 * belong to it, so the order of keys in the input does not matter. Decoders return false and leave
 * the reason in the DecodeError, and they assign their output only on success.
 */
#include "pipelines/pipeline_wire.h"

#include <array>
#include <nlohmann/json.hpp>

#include "wire/debug_quoted.h"

namespace corvantix::pipelines {

Result<Pipeline> deserialize_pipeline(std::string_view text) {
  return wire::decode_text<Pipeline>(text);
}

Result<Pipeline> decode_pipeline_arg(const wire::Json& value) {
  return wire::decode<Pipeline>(value);
}

// The store writes both its own files and exports in this form, so deserialize_pipeline has to be
// able to read it back.
std::string write_pipeline_pretty(const Pipeline& pipeline) {
  return wire::encode_pretty(pipeline);
}

std::string serialize_pipeline(const Pipeline& pipeline) { return wire::encode(pipeline); }

std::string serialize_pipeline_list(const std::vector<Pipeline>& pipelines) {
  return wire::encode(pipelines);
}

}  // namespace corvantix::pipelines

namespace corvantix::wire::detail {

namespace {

using pipelines::PipelineSchedule;

// The order must match the alternatives of PipelineSchedule's variant, because the encoder picks
// the tag by the variant's index. A swapped pair would store a daily schedule under another kind.
constexpr std::array<std::string_view, 5> kTags = {"off", "daily", "weekly", "monthly", "cron"};

// One field of an alternative: its key and where its decoded value goes.
struct AltField {
  std::string_view key;
  // A plain function pointer with an untyped target lets fields of different types sit in one
  // array.
  bool (*decode)(const Json&, void*, DecodeError&);
  void* target;
};

// The lambda captures nothing, so it converts to the function pointer, and it casts back to the
// same T the address came from. The target is only pointed to and must outlive the returned entry.
template <class T>
AltField alt_field(std::string_view key, T& target) {
  return {key,
          [](const Json& v, void* out, DecodeError& err) {
            return Codec<T>::decode(v, *static_cast<T*>(out), err);
          },
          &target};
}

// Reads the alternative's fields from the schedule object: other keys (and "kind") are
// skipped, a field given twice is refused, then the first absent field is named.
template <std::size_t N>
bool decode_fields(const Json& v, const std::array<AltField, N>& fields, DecodeError& err) {
  std::array<bool, N> seen{};
  const std::size_t members = object_size(v);
  for (std::size_t m = 0; m < members; ++m) {
    const std::string& key = member_key(v, m);
    for (std::size_t f = 0; f < N; ++f) {
      if (fields[f].key != key) continue;
      // A second occurrence is refused even when its value equals the first.
      if (seen[f]) return detail::fail_repeated_key(key, v, m, err);
      seen[f] = true;
      if (!fields[f].decode(member_value(v, m), fields[f].target, err)) return false;
      break;
    }
  }
  for (std::size_t f = 0; f < N; ++f) {
    // The fields are tested in the order of the array: an object holding only "kind":"weekly" is
    // refused for "hour", although the other two are absent as well. A bad value found in the loop
    // above is reported before any absent field.
    if (!seen[f]) return fail_missing_field(fields[f].key, err);
  }
  return true;
}

bool decode_schedule_object(const Json& v, PipelineSchedule& out, DecodeError& err) {
  const Json* tag = nullptr;
  const std::size_t members = object_size(v);
  // The scan runs on after the tag is found, since a second "kind" anywhere in the object must be
  // refused.
  for (std::size_t m = 0; m < members; ++m) {
    if (member_key(v, m) != "kind") continue;
    if (tag != nullptr) return detail::fail_repeated_key("kind", v, m, err);
    tag = &member_value(v, m);
  }
  if (tag == nullptr) return fail_missing_field("kind", err);
  if (kind_of(*tag) != Kind::string) return fail_type(*tag, "variant identifier", err);
  const std::string& kind = as_string(*tag);
  if (kind == "off") {
    // The other members are not looked at, so leftover fields such as "hour" do no harm here.
    out.value = PipelineSchedule::Off{};
    return true;
  }
  if (kind == "daily") {
    // Fields go into a local record first, so a failure halfway leaves the caller's schedule
    // unchanged. This function does not check that the hour and minute form a real time; that
    // happens when the task is scheduled.
    PipelineSchedule::Daily d;
    if (!decode_fields(v, std::array{alt_field("hour", d.hour), alt_field("minute", d.minute)},
                       err)) {
      return false;
    }
    out.value = d;
    return true;
  }
  if (kind == "weekly") {
    PipelineSchedule::Weekly w;
    // An empty day list is not refused at this point but by trigger_args, once a task is to be
    // made.
    if (!decode_fields(v,
                       std::array{alt_field("hour", w.hour), alt_field("minute", w.minute),
                                  alt_field("days_of_week", w.days_of_week)},
                       err)) {
      return false;
    }
    out.value = std::move(w);
    return true;
  }
  if (kind == "monthly") {
    PipelineSchedule::Monthly mo;
    if (!decode_fields(v,
                       std::array{alt_field("hour", mo.hour), alt_field("minute", mo.minute),
                                  alt_field("day_of_month", mo.day_of_month)},
                       err)) {
      return false;
    }
    out.value = mo;
    return true;
  }
  if (kind == "cron") {
    PipelineSchedule::Cron c;
    // The expression is taken as text; whether it can be reduced to a schedule shows only in
    // schedule_pipeline_task.
    if (!decode_fields(v, std::array{alt_field("expression", c.expression)}, err)) return false;
    out.value = std::move(c);
    return true;
  }
  // Tags are compared exactly, so "Daily" ends up here too.
  return fail_unknown_variant(kind, kTags.data(), kTags.size(), err);
}

}  // namespace

bool decode_utc_time(const Json& v, pipelines::UtcTime& out, DecodeError& err) {
  if (kind_of(v) != Kind::string) {
    return fail_type(v, "an RFC 3339 formatted date and time string", err);
  }
  Result<TimePoint> parsed = parse_time(as_string(v));
  if (!parsed) {
    err.message = parsed.error();
    return false;
  }
  out = *parsed;
  return true;
}

bool decode_pipeline_schedule(const Json& v, PipelineSchedule& out, DecodeError& err) {
  switch (kind_of(v)) {
    case Kind::string: {
      const std::string& legacy = as_string(v);
      // An empty string is the one old-style value still accepted, and it means off. Text such as
      // "0 3 * * *" is refused with the text quoted, not taken as a cron expression.
      if (legacy.empty()) {
        out.value = PipelineSchedule::Off{};
        return true;
      }
      err.message = "schedule field used the legacy string format with non-empty content " +
                    debug_quoted(legacy) +
                    "; expected either an empty string or a structured PipelineSchedule object";
      return false;
    }
    case Kind::object:
      return decode_schedule_object(v, out, err);
    default:
      // Null, numbers, booleans and arrays end here; a null does not count as off.
      return fail_type(v, "internally tagged enum PipelineSchedule", err);
  }
}

void encode_pipeline_schedule(const PipelineSchedule& schedule, Sink& sink) {
  sink.begin_object();
  sink.key("kind");
  // The tag is written for each alternative; for off it is the whole content, giving
  // {"kind":"off"}.
  sink.string(kTags[schedule.value.index()]);
  std::visit(
      [&sink](const auto& alt) {
        using A = std::decay_t<decltype(alt)>;
        // The choice is made at compile time because the alternatives have different members: an
        // ordinary if would not compile for off, which has no hour.
        if constexpr (std::is_same_v<A, PipelineSchedule::Cron>) {
          sink.key("expression");
          sink.string(alt.expression);
        } else if constexpr (!std::is_same_v<A, PipelineSchedule::Off>) {
          // Daily, weekly and monthly share these two fields, so 07:05 daily becomes
          // {"kind":"daily","hour":7,"minute":5}. The keys must equal those in
          // decode_schedule_object, or a stored file would be refused for a missing field.
          sink.key("hour");
          sink.unsigned_integer(alt.hour);
          sink.key("minute");
          sink.unsigned_integer(alt.minute);
          if constexpr (std::is_same_v<A, PipelineSchedule::Weekly>) {
            sink.key("days_of_week");
            Codec<std::vector<std::uint8_t>>::encode(alt.days_of_week, sink);
          } else if constexpr (std::is_same_v<A, PipelineSchedule::Monthly>) {
            sink.key("day_of_month");
            sink.unsigned_integer(alt.day_of_month);
          }
        }
      },
      schedule.value);
  sink.end_object();
}

}  // namespace corvantix::wire::detail
