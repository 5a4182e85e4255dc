// Painting by cell verdicts with AVX2, for processors that have it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/processor_features.h"

#if COMMON_COLOURS_X86

// 8 pixels a step: their cells are found in vector registers, and their 8
// verdict bytes widen to 8 pixel masks at once.
void paint_cells_avx2(std::uint8_t* slots, std::size_t count, const std::uint8_t* verdicts);

#endif
