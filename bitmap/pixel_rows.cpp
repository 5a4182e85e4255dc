#include "pixel_rows.h"

#include "fast_path.h"
#include "pixel_rows_neon.h"
#include "pixel_rows_plain.h"
#include "pixel_rows_x86.h"

void decode_24_plain(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, from += 3, to += 4) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
        to[3] = 0xFF;
    }
}

void decode_32_plain(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, from += 4, to += 4) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
        to[3] = from[3];
    }
}

void encode_24_plain(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, from += 4, to += 3) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
    }
}

namespace {

RowCodec plain_row_codec() { return {"plain", false, decode_24_plain, decode_32_plain, encode_24_plain, encode_32_plain}; }

}  // namespace

const std::vector<RowCodec>& available_row_codecs() {
    static const std::vector<RowCodec> codecs = runnable_variants<RowCodec>({
        {plain_row_codec(), true},
#if COMMON_COLOURS_X86
        {avx2_row_codec(), processor_has_avx2()},
#endif
#if COMMON_COLOURS_AARCH64
        {neon_row_codec(), true},
#endif
    });
    return codecs;
}

const std::vector<RowCodec>& available_streaming_row_codecs() {
    static const std::vector<RowCodec> codecs = runnable_variants<RowCodec>({
        {plain_row_codec(), true},
#if COMMON_COLOURS_X86
        {avx2_streaming_row_codec(), processor_has_avx2()},
#endif
#if COMMON_COLOURS_AARCH64
        {neon_row_codec(), true},
#endif
    });
    return codecs;
}

const RowCodec& row_codec() {
    static const RowCodec& fastest = fastest_variant(available_row_codecs());
    return fastest;
}

const RowCodec& streaming_row_codec() {
    static const RowCodec& fastest = fastest_variant(available_streaming_row_codecs());
    return fastest;
}
