#include "cell_index_neon.h"

#if COMMON_COLOURS_AARCH64

#include <arm_neon.h>

#include "compare/colour_cube.h"

namespace {

// Level (v + 1) >> 3 as ((v + 1) >> 1) >> 2: the halving add never
// overflows a byte, so 255 needs no care.
uint8x16_t levels_of(uint8x16_t values) { return vshrq_n_u8(vhaddq_u8(values, vdupq_n_u8(1)), 2); }

// (red * 33 + green) * 33 + blue for 8 pixels. The largest index, 35936,
// fits in 16 bits.
uint16x8_t cells_of(uint8x8_t red, uint8x8_t green, uint8x8_t blue) {
    const uint16x8_t red_green = vmlal_u8(vmovl_u8(green), red, vdup_n_u8(33));
    return vaddw_u8(vmulq_n_u16(red_green, 33), blue);
}

void store_widened(uint16x8_t cells, std::uint32_t* indices) {
    vst1q_u32(indices, vmovl_u16(vget_low_u16(cells)));
    vst1q_u32(indices + 4, vmovl_high_u16(cells));
}

}  // namespace

void index_cells_neon(const std::uint8_t* slots, std::size_t count, std::uint32_t* indices) {
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16, slots += 64) {
        const uint8x16x4_t pixels = vld4q_u8(slots);  // red, green, blue, alpha
        const uint8x16_t red = levels_of(pixels.val[0]);
        const uint8x16_t green = levels_of(pixels.val[1]);
        const uint8x16_t blue = levels_of(pixels.val[2]);
        store_widened(cells_of(vget_low_u8(red), vget_low_u8(green), vget_low_u8(blue)), indices + i);
        store_widened(cells_of(vget_high_u8(red), vget_high_u8(green), vget_high_u8(blue)), indices + i + 8);
    }
    for (; i < count; ++i, slots += 4) indices[i] = static_cast<std::uint32_t>(cell_index_of_slots(slots));
}

#endif
