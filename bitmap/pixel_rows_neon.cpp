#include "pixel_rows_neon.h"

#if COMMON_COLOURS_AARCH64

#include <arm_neon.h>

#include "pixel_rows_plain.h"

namespace {

// The structured loads and stores touch exactly the bytes of the 16 pixels
// of a step, so a step may run whenever 16 pixels are left.
constexpr std::size_t STEP = 16;

void decode_24_neon(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    std::size_t i = 0;
    for (; i + STEP <= count; i += STEP, from += STEP * 3, to += STEP * 4) {
        const uint8x16x3_t stored = vld3q_u8(from);  // blue, green, red
        const uint8x16x4_t slots = {{stored.val[2], stored.val[1], stored.val[0], vdupq_n_u8(0xFF)}};
        vst4q_u8(to, slots);
    }
    decode_24_plain(from, to, count - i);
}

void swap_32_neon(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    std::size_t i = 0;
    for (; i + STEP <= count; i += STEP, from += STEP * 4, to += STEP * 4) {
        const uint8x16x4_t pixels = vld4q_u8(from);
        const uint8x16x4_t swapped = {{pixels.val[2], pixels.val[1], pixels.val[0], pixels.val[3]}};
        vst4q_u8(to, swapped);
    }
    decode_32_plain(from, to, count - i);
}

void encode_24_neon(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    std::size_t i = 0;
    for (; i + STEP <= count; i += STEP, from += STEP * 4, to += STEP * 3) {
        const uint8x16x4_t slots = vld4q_u8(from);  // red, green, blue, alpha
        const uint8x16x3_t stored = {{slots.val[2], slots.val[1], slots.val[0]}};
        vst3q_u8(to, stored);
    }
    encode_24_plain(from, to, count - i);
}

}  // namespace

RowCodec neon_row_codec() { return {"neon", false, decode_24_neon, swap_32_neon, encode_24_neon, swap_32_neon}; }

#endif
