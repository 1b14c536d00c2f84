/*
 * Turns a page of records into JSON text and back. Writing appends to one string in a fixed key
 * order, with the keys spelled out here; reading takes values straight from the text, picking an
 * overload by the type of the member to fill and matching keys against the wire record
 * declarations, so both spellings have to agree. A failure is kept in the JsonPull, which is why
 * the readers return a bare false and the message is fetched once at the end. Either direction
 * gives a whole page or an error.
 */
#include "forensics/page_json.h"

#include <array>
#include <charconv>
#include <limits>
#include <utility>

#include "core/text.h"
#include "forensics/json_pull.h"
#include "wire/writer.h"

namespace corvantix::forensics {

namespace {

// ---- writing ---------------------------------------------------------------------

class PageWriter {
 public:
  PageWriter() { out_.reserve(128); }

  // The writer tracks neither commas nor nesting: callers pass the punctuation, and `key` takes a
  // literal with its quotes, colon and any leading comma or brace. Nothing is escaped here, so
  // data has to go through `text`.
  void raw(std::string_view s) { out_.append(s); }
  void key(std::string_view quoted_key_colon) { out_.append(quoted_key_colon); }

  void text(std::string_view s) {
    // Pure ASCII is valid UTF-8 already, so the full check runs only when a high byte shows up.
    // Invalid text is repaired rather than refused, unlike a path.
    bool ascii = true;
    for (char c : s) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        ascii = false;
        break;
      }
    }
    if (ascii || is_valid_utf8(s)) {
      escaped(s);
    } else {
      escaped(utf8_lossy(s));
    }
  }

  void optional_text(const std::optional<std::string>& s) {
    if (s) {
      text(*s);
    } else {
      raw("null");
    }
  }

  void time(UtcTime t) {
    out_.push_back('"');
    append_forensic_time(out_, t);
    out_.push_back('"');
  }

  void unsigned_number(std::uint64_t v) {
    // The longest values, 18446744073709551615 and -9223372036854775808, take 20 characters, so 24
    // are enough and `ec` needs no check. to_chars writes no terminating zero; `end` bounds the
    // text.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, end);
  }

  void signed_number(std::int64_t v) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, end);
  }

  template <class E>
  void enum_text(E v) {
    // Enum texts skip escaping, so a declared text must hold no quotation mark, backslash or
    // control character.
    out_.push_back('"');
    out_.append(wire::enum_text(v));
    out_.push_back('"');
  }

  // False when the path cannot be written.
  bool path(const PathValue& p) {
    // Refused rather than repaired, because a repaired path would name another file. The false
    // travels up to write_page, which drops the text written so far.
    if (!p.is_unicode()) return false;
    escaped(p.bytes());
    return true;
  }

  std::string take() { return std::move(out_); }

 private:
  // Only the escapes JSON requires: quotation mark, reverse solidus, controls.
  void escaped(std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out_.push_back('"');
    // `run` marks where the stretch not yet copied begins, so plain text is copied in blocks. For
    // `a"b` the quote at index 1 copies the a, sets `run` to 2 and adds the escape; the b follows
    // after the loop.
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      // Without the unsigned cast, UTF-8 bytes from 0x80 up could be negative, compare below 0x20
      // and be escaped as controls.
      const auto c = static_cast<unsigned char>(s[i]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      out_.append(s.data() + run, i - run);
      run = i + 1;
      switch (c) {
        case '"':
          out_.append("\\\"");
          break;
        case '\\':
          out_.append("\\\\");
          break;
        case '\n':
          out_.append("\\n");
          break;
        case '\r':
          out_.append("\\r");
          break;
        case '\t':
          out_.append("\\t");
          break;
        case '\b':
          out_.append("\\b");
          break;
        case '\f':
          out_.append("\\f");
          break;
        default:
          out_.append("\\u00");
          out_.push_back(kHex[c >> 4]);
          out_.push_back(kHex[c & 0xF]);
      }
    }
    out_.append(s.data() + run, s.size() - run);
    out_.push_back('"');
  }

  std::string out_;
};

bool write_value(PageWriter& w, const FieldValue& value) {
  w.key("{\"type\":");
  // The variant index picks the type name, so kFieldTypeTexts must follow the order of the
  // alternatives; read_alternative relies on the same numbers.
  w.text(kFieldTypeTexts[value.index()]);
  w.key(",\"value\":");
  bool ok = true;
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::string>) {
          w.text(v);
        } else if constexpr (std::is_same_v<V, std::int64_t>) {
          w.signed_number(v);
        } else if constexpr (std::is_same_v<V, bool>) {
          w.raw(v ? "true" : "false");
        } else if constexpr (std::is_same_v<V, UtcTime>) {
          w.time(v);
        } else if constexpr (std::is_same_v<V, PathValue>) {
          ok = w.path(v);
        } else {
          w.text(v.text);
        }
      },
      value);
  w.raw("}");
  return ok;
}

// Serves the records of both page types as long as their members share these names. Absent
// optional values are written as null, not left out, so the top-level keys are the same for every
// record.
template <class R>
bool write_record(PageWriter& w, const R& r) {
  w.key("{\"recordId\":");
  w.text(r.record_id);
  w.key(",\"artifactId\":");
  w.text(r.artifact_id);
  w.key(",\"recordKind\":");
  w.text(r.record_kind);
  w.key(",\"parentId\":");
  w.optional_text(r.parent_id);
  w.key(",\"timelineTs\":");
  if (r.timeline_ts) {
    w.time(*r.timeline_ts);
  } else {
    w.raw("null");
  }
  w.key(",\"timelineTsKind\":");
  if (r.timeline_ts_kind) {
    w.enum_text(*r.timeline_ts_kind);
  } else {
    w.raw("null");
  }
  w.key(",\"timestamps\":{");
  bool first = true;
  for (const auto& [name, t] : r.timestamps) {
    if (!first) w.raw(",");
    first = false;
    w.text(name);
    w.raw(":");
    w.time(t);
  }
  w.key("},\"primary\":");
  w.text(r.primary);
  w.key(",\"secondary\":");
  w.optional_text(r.secondary);
  w.key(",\"fields\":[");
  first = true;
  for (const ArtifactField& f : r.fields) {
    if (!first) w.raw(",");
    first = false;
    w.key("{\"key\":");
    w.text(f.key);
    w.key(",\"value\":");
    if (!write_value(w, f.value)) return false;
    w.key(",\"redaction\":");
    w.enum_text(f.redaction);
    w.raw("}");
  }
  w.raw("]}");
  return true;
}

template <class R>
Result<std::string> write_page(const BasicWire<R>& page) {
  PageWriter w;
  w.key("{\"records\":[");
  bool first = true;
  for (const R& r : page.records) {
    if (!first) w.raw(",");
    first = false;
    if (!write_record(w, r)) return make_error(std::string(kInvalidPathText));
  }
  const ReadStats& s = page.stats;
  w.key("],\"stats\":{\"scannedSources\":");
  w.unsigned_number(s.scanned_sources);
  w.key(",\"emittedRecords\":");
  w.unsigned_number(s.emitted_records);
  w.key(",\"skippedRecords\":");
  w.unsigned_number(s.skipped_records);
  w.key(",\"truncated\":");
  w.raw(s.truncated ? "true" : "false");
  w.key(",\"durationMs\":");
  w.unsigned_number(s.duration_ms);
  w.key(",\"warnings\":[");
  first = true;
  for (const std::string& warning : s.warnings) {
    if (!first) w.raw(",");
    first = false;
    w.text(warning);
  }
  w.key("]},\"nextCursor\":");
  w.optional_text(page.next_cursor);
  w.raw("}");
  return w.take();
}

// ---- reading ---------------------------------------------------------------------

template <class T>
constexpr bool is_vector_v = false;
template <class T>
constexpr bool is_vector_v<std::vector<T>> = true;

std::string quoted_for_message(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Reads the value in front of `in` into a member, driven by the record declarations.
class PageReader {
 public:
  // Holds a reference, so the JsonPull has to outlive the reader. The overloads peek before they
  // consume, which leaves a value of the wrong kind in place for mismatch to read and name.
  explicit PageReader(JsonPull& in) : in_(in) {}

  bool read(std::string& out) {
    if (in_.peek() != JsonPull::Kind::string) return mismatch("a string");
    return in_.read_string(out);
  }

  bool read(bool& out) {
    if (in_.peek() != JsonPull::Kind::boolean) return mismatch("a boolean");
    return in_.read_bool(out);
  }

  bool read(std::uint64_t& out) {
    if (in_.peek() != JsonPull::Kind::number) return mismatch("u64");
    JsonPull::Number n;
    if (!in_.read_number(n)) return false;
    // 1.5 or 1e3 is an error of type, since the reader keeps such numbers apart from integers; -1
    // has the right type and a value out of range. `magnitude` has a meaning only past this check.
    if (!n.is_integer) return in_.fail("invalid type: " + describe(n) + ", expected u64");
    if (n.negative) return in_.fail("invalid value: " + describe(n) + ", expected u64");
    out = n.magnitude;
    return true;
  }

  bool read(std::int64_t& out) {
    if (in_.peek() != JsonPull::Kind::number) return mismatch("i64");
    JsonPull::Number n;
    if (!in_.read_number(n)) return false;
    if (!n.is_integer) return in_.fail("invalid type: " + describe(n) + ", expected i64");
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!n.negative) {
      if (n.magnitude > kMax) return in_.fail("invalid value: " + describe(n) + ", expected i64");
      out = static_cast<std::int64_t>(n.magnitude);
    } else {
      // -9223372036854775808 has the magnitude kMax + 1, which no positive int64_t can hold, so
      // the minimum is chosen directly instead of casting and negating.
      out = n.magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                    : -static_cast<std::int64_t>(n.magnitude);
    }
    return true;
  }

  bool read(UtcTime& out) {
    if (in_.peek() != JsonPull::Kind::string) return mismatch("a formatted date and time string");
    std::string text;
    if (!in_.read_string(text)) return false;
    Result<UtcTime> t = parse_forensic_time(text);
    if (!t) return in_.fail(t.error());
    out = *t;
    return true;
  }

  bool read(PathValue& out) {
    std::string text;
    if (!read(text)) return false;
    out = PathValue::from_text(std::move(text));
    return true;
  }

  template <class T>
  bool read(std::optional<T>& out) {
    if (in_.peek() == JsonPull::Kind::null) {
      out.reset();
      return in_.read_null();
    }
    // The value is made first and read in place, so after a failure `out` may hold a default or
    // partly read value that the caller has to drop.
    out.emplace();
    return read(*out);
  }

  template <class T>
  bool read(std::vector<T>& out) {
    if (in_.peek() != JsonPull::Kind::array) return mismatch("a sequence");
    out.clear();
    if (!in_.begin_array()) return false;
    while (in_.next_element()) {
      out.emplace_back();
      if (!read(out.back())) return false;
    }
    // next_element answers false both at the closing bracket and on a failure, so the two are told
    // apart here. An empty array leaves an empty vector and succeeds.
    return !in_.failed();
  }

  // A name given twice keeps the later time.
  bool read(Timestamps& out) {
    if (in_.peek() != JsonPull::Kind::object) return mismatch("a map");
    out.clear();
    if (!in_.begin_object()) return false;
    std::string name;
    while (in_.next_key(name)) {
      UtcTime t;
      if (!read(t)) return false;
      out.insert_or_assign(name, t);
    }
    return !in_.failed();
  }

  template <wire::DeclaredEnum E>
  bool read(E& out) {
    if (in_.peek() != JsonPull::Kind::string) return mismatch("string or map");
    std::string text;
    if (!in_.read_string(text)) return false;
    if (auto found = wire::enum_from_text<E>(text)) {
      out = *found;
      return true;
    }
    constexpr std::size_t n = std::size(wire::Enum<E>::values);
    std::array<std::string_view, n> names{};
    for (std::size_t i = 0; i < n; ++i) names[i] = wire::Enum<E>::values[i].text;
    wire::DecodeError err;
    wire::detail::fail_unknown_variant(text, names.data(), n, err);
    return in_.fail(err.message);
  }

  // "type" and "value" in either order: a value that comes first is kept as its span of
  // text until the type is known.
  bool read(FieldValue& out) {
    if (in_.peek() != JsonPull::Kind::object) return mismatch("struct FieldValue");
    if (!in_.begin_object()) return false;
    std::optional<std::size_t> type;
    bool have_value = false;
    std::size_t held_begin = 0, held_end = 0;
    bool held = false;
    std::string key;
    while (in_.next_key(key)) {
      if (key == "type") {
        if (type) return in_.fail("duplicate field `type`");
        std::string text;
        if (in_.peek() != JsonPull::Kind::string) return mismatch("variant identifier");
        if (!in_.read_string(text)) return false;
        for (std::size_t i = 0; i < std::size(kFieldTypeTexts); ++i) {
          if (kFieldTypeTexts[i] == text) type = i;
        }
        if (!type) {
          wire::DecodeError err;
          wire::detail::fail_unknown_variant(text, kFieldTypeTexts, std::size(kFieldTypeTexts),
                                             err);
          return in_.fail(err.message);
        }
      } else if (key == "value") {
        if (have_value || held) return in_.fail("duplicate field `value`");
        if (type) {
          if (!read_alternative(in_, *type, out)) return false;
          have_value = true;
        } else {
          // Without the type the value cannot be converted yet. Skipping it still checks its
          // syntax and moves on to the next key.
          if (!in_.skip_value_span(held_begin, held_end)) return false;
          held = true;
        }
      } else if (!in_.skip_value()) {
        return false;
      }
    }
    if (in_.failed()) return false;
    if (!type) return missing("type");
    if (!have_value && !held) return missing("value");
    if (held) {
      // Reads the same text within bounds rather than a cut-out piece, so that line and column
      // still count from the start of the page. Its failure then has to be handed to `in_`,
      // because parse_wire_page takes the message from the outer reader.
      JsonPull sub(in_.text(), held_begin, held_end);
      if (!read_alternative(sub, *type, out)) return in_.adopt_failure(sub);
    }
    return true;
  }

  template <wire::DeclaredRecord T>
  bool read(T& out) {
    return read_record(out, std::make_index_sequence<wire::detail::field_count<T>>{});
  }

 private:
  // Static and given its reader, because a held value is read from a second JsonPull. The case
  // numbers are variant indexes, and `out` is assigned only after a successful read.
  static bool read_alternative(JsonPull& in, std::size_t type, FieldValue& out) {
    PageReader r(in);
    switch (type) {
      case 0: {
        std::string v;
        if (!r.read(v)) return false;
        out = std::move(v);
        return true;
      }
      case 1: {
        std::int64_t v = 0;
        if (!r.read(v)) return false;
        out = v;
        return true;
      }
      case 2: {
        bool v = false;
        if (!r.read(v)) return false;
        out = v;
        return true;
      }
      case 3: {
        UtcTime v;
        if (!r.read(v)) return false;
        out = v;
        return true;
      }
      case 4: {
        PathValue v;
        if (!r.read(v)) return false;
        out = std::move(v);
        return true;
      }
      case 5: {
        HashText v;
        if (!r.read(v.text)) return false;
        out = std::move(v);
        return true;
      }
      // Takes index 6 and anything above: a new alternative needs its own case, or its values
      // would be read as UrlText.
      default: {
        UrlText v;
        if (!r.read(v.text)) return false;
        out = std::move(v);
        return true;
      }
    }
  }

  template <class T, std::size_t... I>
  bool read_record(T& out, std::index_sequence<I...>) {
    constexpr auto& fs = wire::Record<T>::fields;
    constexpr std::size_t n = sizeof...(I);
    if (in_.peek() != JsonPull::Kind::object) {
      return mismatch("struct " + std::string(wire::Record<T>::name));
    }
    if (!in_.begin_object()) return false;
    std::array<bool, n> seen{};
    std::string key;
    while (in_.next_key(key)) {
      // `n` stands for no match. The fold compares the key with the declared ones in order and
      // stops at the first hit. An unknown key is skipped with its value and may repeat, while a
      // declared one may not.
      std::size_t hit = n;
      (void)((std::get<I>(fs).key == key ? (hit = I, true) : false) || ...);
      if (hit == n) {
        if (!in_.skip_value()) return false;
        continue;
      }
      if (seen[hit]) return in_.fail("duplicate field `" + key + "`");
      seen[hit] = true;
      // `hit` is known only at run time, but a member's type is needed at compile time. The fold
      // therefore holds a read for each index and runs the matching one: with `hit` 2, indexes 0
      // and 1 give false, and 2 reads and ends the fold. `ok` carries the result, since the fold
      // itself only tells that a match was found.
      bool ok = true;
      (void)((I == hit ? (ok = read(out.*(std::get<I>(fs).member)), true) : false) || ...);
      if (!ok) return false;
    }
    if (in_.failed()) return false;
    // Stops at the first required field that was not seen, so the message names the earliest one
    // in declaration order.
    return ((seen[I] || finish_missing(std::get<I>(fs), out)) && ...);
  }

  template <class T, class C, class M>
  bool finish_missing(const wire::Field<C, M>& f, T& out) {
    switch (f.presence) {
      case wire::Presence::required:
        return missing(f.key);
      case wire::Presence::optional:
        // Clears what an earlier use of `out` may have left. The test is made at compile time
        // because a member that is no std::optional need not have a reset.
        if constexpr (wire::is_optional_v<M>) (out.*(f.member)).reset();
        return true;
      case wire::Presence::defaulted:
        return true;
    }
    return true;
  }

  bool missing(std::string_view key) {
    return in_.fail("missing field `" + std::string(key) + "`");
  }

  static std::string describe(const JsonPull::Number& n) {
    if (n.is_integer) {
      return std::string("integer `") + (n.negative ? "-" : "") + std::to_string(n.magnitude) + "`";
    }
    return "floating point `" + wire::format_number(n.value) + "`";
  }

  // Reads the value that is not of the expected kind, to name it, and fails after it.
  bool mismatch(std::string_view expected) {
    std::string found;
    // The value is read to its end first, so a syntax error inside it is reported in place of the
    // wrong type.
    switch (in_.peek()) {
      case JsonPull::Kind::null:
        if (!in_.read_null()) return false;
        found = "null";
        break;
      case JsonPull::Kind::boolean: {
        bool b = false;
        if (!in_.read_bool(b)) return false;
        found = b ? "boolean `true`" : "boolean `false`";
        break;
      }
      case JsonPull::Kind::number: {
        JsonPull::Number n;
        if (!in_.read_number(n)) return false;
        found = describe(n);
        break;
      }
      case JsonPull::Kind::string: {
        std::string s;
        if (!in_.read_string(s)) return false;
        found = "string " + quoted_for_message(s);
        break;
      }
      case JsonPull::Kind::array:
        if (!in_.skip_value()) return false;
        found = "sequence";
        break;
      case JsonPull::Kind::object:
        if (!in_.skip_value()) return false;
        found = "map";
        break;
      case JsonPull::Kind::invalid:
        return in_.skip_value();  // fails with the syntax error
    }
    return in_.fail("invalid type: " + found + ", expected " + std::string(expected));
  }

  JsonPull& in_;
};

}  // namespace

Result<std::string> write_forensic_page_json(const Wire& page) { return write_page(page); }
Result<std::string> write_forensic_page_json(const WirePage& page) { return write_page(page); }

Result<WirePage> parse_wire_page(std::string_view text) {
  JsonPull in(text);
  PageReader reader(in);
  WirePage page;
  // finish makes trailing text an error too. On failure the partly filled `page` stays local and
  // only the message leaves.
  if (!reader.read(page) || !in.finish()) return make_error(in.error());
  return page;
}

}  // namespace corvantix::forensics
