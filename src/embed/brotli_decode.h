#pragma once
// Whole-stream Brotli decompression of an embedded entry.
#include <optional>
#include <string>
#include <string_view>

namespace corvantix::embed {

// The bytes of one complete Brotli stream, or nothing when the stream is corrupt or
// ends before the decoder reports its end. Input goes to the decoder in slices of at
// most 4,096 bytes and output is drained in blocks of 4,096 bytes.
std::optional<std::string> brotli_decompress(std::string_view compressed);

}  // namespace corvantix::embed
