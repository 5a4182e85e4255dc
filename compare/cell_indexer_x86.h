// Cell indexing with AVX2, for processors that have it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "processor_features.h"

#if COMMON_COLOURS_X86

// 8 pixels a step: levels and index computed in vector registers.
void index_cells_avx2(const std::uint8_t* slots, std::size_t count, std::uint32_t* indices);

#endif
