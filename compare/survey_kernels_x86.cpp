#include "survey_kernels_x86.h"

#if COMMON_COLOURS_X86

#include <immintrin.h>

#include "cell_index_avx2.h"
#include "colour_cube.h"
#include "survey_kernels_plain.h"

#define AVX2 __attribute__((target("avx2")))

namespace {

AVX2 EightCells cells_of_8(const std::uint8_t* slots) {
    return eight_cells_avx2(cell_indices_of_8_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(slots))));
}

}  // namespace

// A store of a byte costs less than testing it first, and needs no branch.
AVX2 void mark_cells_avx2(const std::uint8_t* slots, std::size_t count, std::uint8_t* marked) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8, slots += 32) {
        const EightCells cells = cells_of_8(slots);
        for (const std::uint32_t cell : cells.cell) marked[cell] = 1;
    }
    mark_cells_plain(slots, count - i, marked);
}

AVX2 void meet_cells_avx2(const std::uint8_t* row, std::uint32_t width, std::uint32_t y, std::uint32_t* earliest_x,
                          std::uint32_t* earliest_y) {
    std::uint32_t x = 0;
    for (; x + 8 <= width; x += 8, row += 32) {
        const EightCells cells = cells_of_8(row);
        for (std::uint32_t k = 0; k < 8; ++k) meet_cell(x + k, y, cells.cell[k], earliest_x, earliest_y);
    }
    for (; x < width; ++x, row += 4) meet_cell(x, y, cell_index_of_slots(row), earliest_x, earliest_y);
}

#endif
