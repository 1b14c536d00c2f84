#include "platform/ansi_text.h"

#include "core/text.h"

namespace corvantix::platform {

namespace {

// 0x80..0x9F of Windows-1252. The five bytes the code page leaves unassigned map to
// the C1 control of the same number, as Windows itself decodes them.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

std::string ansi_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else if (b < 0xA0) {
      append_utf8(out, kHighControls[b - 0x80]);
    } else {
      append_utf8(out, b);  // Latin-1 from 0xA0 on
    }
  }
  return out;
}

}  // namespace corvantix::platform
