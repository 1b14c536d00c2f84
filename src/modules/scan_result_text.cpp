#include "modules/scan_result_text.h"

#include <string_view>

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

}  // namespace

std::string scan_result_text(const ScanResult& result) {
  wire::TextBuffer out;
  out.put("{\"module_id\":");
  out.put_quoted(result.module_id);
  out.put(",\"module_name\":");
  out.put_quoted(result.module_name);
  out.put(",\"items\":[");
  for (std::size_t i = 0; i < result.items.size(); ++i) {
    if (i != 0) out.put(",");
    put_item(out, result.items[i]);
  }
  out.put("],\"total_size\":");
  out.put_unsigned(result.total_size);
  out.put(",\"elapsed_ms\":");
  out.put_unsigned(result.elapsed_ms);
  out.put("}");
  return out.take();
}

}  // namespace corvantix
