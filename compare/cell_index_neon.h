// Cell indexing with NEON, which every aarch64 processor has.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/processor_features.h"

#if COMMON_COLOURS_AARCH64

// 16 pixels a step: levels and index computed in vector registers.
void index_cells_neon(const std::uint8_t* slots, std::size_t count, std::uint32_t* indices);

#endif
