#include "modules/scan_result_text.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "modules/scan_workers.h"
#include "wire/json.h"
#include "wire/text_buffer.h"
#include "wire/time_text.h"

namespace corvantix {

namespace {

void put_optional_text(wire::TextBuffer& out, const std::optional<std::string>& text) {
  if (text) {
    out.put_quoted(*text);
  } else {
    out.put("null");
  }
}

void put_time(wire::TextBuffer& out, const std::optional<wire::TimePoint>& t) {
  if (!t) {
    out.put("null");
    return;
  }
  wire::TimeTextBuffer buffer;
  out.put_quoted(wire::format_time_z(*t, buffer));
}

void put_meta(wire::TextBuffer& out, const wire::Json& meta) {
  // Nearly every engine's meta is an empty object.
  if (meta.is_object() && meta.empty()) {
    out.put("{}");
    return;
  }
  out.put(wire::dump(meta));
}

// The members in the order Record<ScanItem> declares them.
void put_item(wire::TextBuffer& out, const ScanItem& item) {
  out.put("{\"id\":");
  out.put_quoted(item.id);
  out.put(",\"path\":");
  out.put_quoted(item.path);
  out.put(",\"size\":");
  out.put_unsigned(item.size);
  out.put(",\"last_accessed\":");
  put_time(out, item.last_accessed);
  out.put(",\"last_modified\":");
  put_time(out, item.last_modified);
  out.put(",\"group\":");
  out.put_quoted(item.group);
  out.put(",\"group_icon\":");
  put_optional_text(out, item.group_icon);
  out.put(",\"kind\":");
  const std::string_view kind = wire::enum_text(item.kind);
  if (kind.data() == nullptr) {
    out.put("null");
  } else {
    out.put_quoted(kind);
  }
  out.put(",\"value_name\":");
  put_optional_text(out, item.value_name);
  out.put(",\"meta\":");
  put_meta(out, item.meta.get());
  out.put("}");
}

// The size of the items' text, near enough that its buffer is taken once: each item's
// texts as they are, its keys, times and numbers, and the room the writer asks for the
// longest text when it may need escapes.
std::size_t expected_size(const ScanItem* begin, const ScanItem* end) {
  constexpr std::size_t kPerItem = 256;
  std::size_t size = 0;
  std::size_t longest = 0;
  for (const ScanItem* at = begin; at != end; ++at) {
    const ScanItem& item = *at;
    const std::size_t texts[] = {item.id.size(), item.path.size(), item.group.size(),
                                 item.group_icon ? item.group_icon->size() : 0,
                                 item.value_name ? item.value_name->size() : 0};
    for (std::size_t t : texts) {
      size += t;
      longest = std::max(longest, t);
    }
    size += kPerItem;
  }
  return size + 6 * longest + 64;
}

// The items from `begin` to `end`, with a comma between each two.
void put_items(wire::TextBuffer& out, const ScanItem* begin, const ScanItem* end) {
  for (const ScanItem* at = begin; at != end; ++at) {
    if (at != begin) out.put(",");
    put_item(out, *at);
  }
}

// The room the writer asks for a text that may need escapes.
std::size_t literal_room_of(std::string_view text) { return 6 * text.size() + 2; }

// A large result is written in parts side by side on the scan workers, each part a run
// of items, and the parts joined in order: the text is the same as written in one go.
constexpr std::size_t kItemsPerPart = 8192;

}  // namespace

std::string scan_result_text(const ScanResult& result) {
  const ScanItem* const first = result.items.data();
  const std::size_t count = result.items.size();
  const std::size_t parts =
      std::min(scan_worker_count(), std::max<std::size_t>(count / kItemsPerPart, 1));
  std::vector<wire::TextBuffer> texts(parts);
  auto write_part = [&](std::size_t part) {
    const ScanItem* const begin = first + count * part / parts;
    const ScanItem* const end = first + count * (part + 1) / parts;
    texts[part].reserve(expected_size(begin, end));
    put_items(texts[part], begin, end);
  };
  if (parts == 1) {
    write_part(0);
  } else {
    parallel_for_each_index(parts, write_part);
  }

  wire::TextBuffer head;
  head.reserve(literal_room_of(result.module_id) + literal_room_of(result.module_name) + 64);
  head.put("{\"module_id\":");
  head.put_quoted(result.module_id);
  head.put(",\"module_name\":");
  head.put_quoted(result.module_name);
  head.put(",\"items\":[");
  wire::TextBuffer tail;
  tail.put("],\"total_size\":");
  tail.put_unsigned(result.total_size);
  tail.put(",\"elapsed_ms\":");
  tail.put_unsigned(result.elapsed_ms);
  tail.put("}");

  // Joined in a string whose room is taken and not cleared: each byte is copied once.
  std::size_t size = head.size() + parts + tail.size();
  for (const wire::TextBuffer& text : texts) size += text.size();
  std::string out;
  out.reserve(size);
  out.append(head.text());
  for (std::size_t part = 0; part < parts; ++part) {
    if (part != 0) out.push_back(',');
    out.append(texts[part].text());
    texts[part] = wire::TextBuffer();  // each part's room goes as soon as it is copied
  }
  out.append(tail.text());
  return out;
}

}  // namespace corvantix
