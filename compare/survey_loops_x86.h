// Survey loops with AVX2, for processors that have it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/processor_features.h"

#if COMMON_COLOURS_X86

// 8 pixels a step, their cells found in vector registers, and what the
// tables hold for them gathered in one instruction; a pixel's table entry
// is written one at a time, and only when it changes.
void mark_cells_avx2(const std::uint8_t* slots, std::size_t count, std::uint8_t* marked);
void meet_cells_avx2(const std::uint8_t* row, std::uint32_t width, std::uint32_t y, std::uint32_t* earliest_x,
                     std::uint32_t* earliest_y);

#endif
