/*
 * Decompresses a Brotli stream held in memory by feeding the decoder slices of input and appending
 * its output to a growing string.
 */
#include "embed/brotli_decode.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace corvantix::embed {
namespace {

constexpr std::size_t kSlice = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

}  // namespace

std::optional<std::string> brotli_decompress(std::string_view compressed) {
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::string out;
  std::size_t consumed = 0;
  for (;;) {
    const std::size_t slice = std::min(kSlice, compressed.size() - consumed);
    // The decoder lowers this count and advances next_in, and both carry over while it asks for
    // more output room.
    std::size_t available_in = slice;
    const auto* next_in = reinterpret_cast<const std::uint8_t*>(compressed.data() + consumed);

    BrotliDecoderResult result;
    do {
      const std::size_t old_size = out.size();
      out.resize(old_size + kSlice);
      std::size_t available_out = kSlice;
      auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + old_size);
      result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out,
                                             &next_out, nullptr);
      // Cuts off the unused part of the block: with 96 bytes left over, the string grows by 4,000.
      out.resize(old_size + kSlice - available_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    // Counts only what the decoder took, so any remainder is offered again in the next slice.
    consumed += slice - available_in;

    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // Empty input ends here too, since nothing was consumed and nothing is left.
        if (consumed == compressed.size()) return std::nullopt;  // stream ends early
        break;
      default:
        return std::nullopt;  // corrupt
    }
  }
}

}  // namespace corvantix::embed
