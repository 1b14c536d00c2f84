// Icon extraction port: ExtractIconExW for the large icon, its colour bitmap read back
// with GetDIBits as top-down 32-bit pixels. Every icon, bitmap and device context is
// released on every path.
#include "platform/icon_extractor.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <utility>

#include "platform/win32/wide.h"

namespace corvantix::platform {

namespace {

class OwnedIcon {
 public:
  explicit OwnedIcon(HICON icon) : icon_(icon) {}
  ~OwnedIcon() {
    if (icon_ != nullptr) DestroyIcon(icon_);
  }
  OwnedIcon(const OwnedIcon&) = delete;
  OwnedIcon& operator=(const OwnedIcon&) = delete;
  HICON get() const { return icon_; }

 private:
  HICON icon_;
};

class OwnedBitmap {
 public:
  explicit OwnedBitmap(HBITMAP bitmap) : bitmap_(bitmap) {}
  ~OwnedBitmap() {
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
  }
  OwnedBitmap(const OwnedBitmap&) = delete;
  OwnedBitmap& operator=(const OwnedBitmap&) = delete;
  HBITMAP get() const { return bitmap_; }

 private:
  HBITMAP bitmap_;
};

class ScreenDc {
 public:
  ScreenDc() : dc_(GetDC(nullptr)) {}
  ~ScreenDc() {
    if (dc_ != nullptr) ReleaseDC(nullptr, dc_);
  }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

class ShellIconExtractor final : public IconExtractor {
 public:
  std::optional<IconBitmap> extract(const std::string& path, std::int32_t index) const override {
    const std::wstring wide = win32::to_wide(path);
    HICON large = nullptr;
    const UINT extracted = ExtractIconExW(wide.c_str(), index, &large, nullptr, 1);
    // A failure is UINT_MAX; a count of 0 or a null handle means no icon at the index.
    if (extracted == 0 || extracted == UINT_MAX || large == nullptr) {
      if (large != nullptr) DestroyIcon(large);
      return std::nullopt;
    }
    const OwnedIcon icon(large);
    ICONINFO info{};
    if (!GetIconInfo(icon.get(), &info)) return std::nullopt;
    const OwnedBitmap mask(info.hbmMask);
    const OwnedBitmap colour(info.hbmColor);
    if (colour.get() == nullptr) return std::nullopt;  // a monochrome icon has no colour bitmap

    BITMAP described{};
    if (GetObjectW(colour.get(), sizeof described, &described) == 0) return std::nullopt;
    if (described.bmWidth > static_cast<LONG>(kMaxIconSide) ||
        described.bmHeight > static_cast<LONG>(kMaxIconSide)) {
      return std::nullopt;
    }
    const LONG width = described.bmWidth < 1 ? 1 : described.bmWidth;
    const LONG height = described.bmHeight < 1 ? 1 : described.bmHeight;

    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = width;
    header.bmiHeader.biHeight = -height;  // rows top-down
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    IconBitmap out{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                   std::string(static_cast<std::size_t>(width) * height * 4, '\0')};
    int rows = 0;
    {
      const ScreenDc dc;
      if (dc.get() == nullptr) return std::nullopt;
      rows = GetDIBits(dc.get(), colour.get(), 0, static_cast<UINT>(height), out.bgra.data(),
                       &header, DIB_RGB_COLORS);
    }
    if (rows == 0) return std::nullopt;
    return out;
  }
};

}  // namespace

std::unique_ptr<IconExtractor> make_icon_extractor(const FileSystem&) {
  return std::make_unique<ShellIconExtractor>();
}

}  // namespace corvantix::platform
