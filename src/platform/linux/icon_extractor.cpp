#include "platform/icon_extractor.h"

#include "platform/linux/ico_decoder.h"

namespace corvantix::platform {

namespace {

// Linux has no shell to draw an executable's icon: only .ico files are read, and only
// their first (index 0) icon, which is what the shell gives for them.
class IcoFileExtractor final : public IconExtractor {
 public:
  explicit IcoFileExtractor(const FileSystem& fs) : fs_(fs) {}
  std::optional<IconBitmap> extract(const std::string& path, std::int32_t index) const override {
    if (index != 0) return std::nullopt;
    auto bytes = fs_.read_file(path);
    if (!bytes) return std::nullopt;
    return linux_standin::decode_ico(*bytes);
  }

 private:
  const FileSystem& fs_;
};

}  // namespace

std::unique_ptr<IconExtractor> make_icon_extractor(const FileSystem& fs) {
  return std::make_unique<IcoFileExtractor>(fs);
}

}  // namespace corvantix::platform
