#include "pixel_rows.h"

#include "pixel_rows_plain.h"
#include "pixel_rows_x86.h"
#include "platform/fast_path.h"

namespace {

void decode_24_plain(const std::uint8_t* from, std::uint8_t* to, std::size_t count) { decode_24_loop(from, to, count); }

void swap_32_plain(const std::uint8_t* from, std::uint8_t* to, std::size_t count) { swap_32_loop(from, to, count); }

void encode_24_plain(const std::uint8_t* from, std::uint8_t* to, std::size_t count) { encode_24_loop(from, to, count); }

}  // namespace

const std::vector<RowCodec>& available_row_codecs() {
    static const std::vector<RowCodec> codecs = runnable_implementations<RowCodec>({
        {{"plain", decode_24_plain, swap_32_plain, encode_24_plain, swap_32_plain}, true},
#if COMMON_COLOURS_X86
        {avx2_row_codec(), processor_has_avx2()},
#endif
    });
    return codecs;
}

const RowCodec& row_codec() {
    static const RowCodec& fastest = fastest_implementation(available_row_codecs());
    return fastest;
}

const std::vector<StreamingRowDecoder>& available_streaming_row_decoders() {
    static const std::vector<StreamingRowDecoder> decoders = runnable_implementations<StreamingRowDecoder>({
        {{"plain", false, decode_24_plain, swap_32_plain}, true},
#if COMMON_COLOURS_X86
        {avx2_streaming_row_decoder(), processor_has_avx2()},
#endif
    });
    return decoders;
}

const StreamingRowDecoder& streaming_row_decoder() {
    static const StreamingRowDecoder& fastest = fastest_implementation(available_streaming_row_decoders());
    return fastest;
}
