#include "survey_loops_x86.h"

#if COMMON_COLOURS_X86

#include <immintrin.h>

#include "cell_index_avx2.h"
#include "compare/colour_cube.h"
#include "survey_loops_plain.h"

// The byte table of marks is larger than the nearest cache; a bit per cell
// fits in it many times over. Each step gathers the 8 words that hold its
// pixels' bits, and only a step with a pixel not yet marked sets bits, one
// at a time: once the colours of an image have all been seen, which is
// soon, no step writes at all. The bits go into the byte table at the end.
COMMON_COLOURS_AVX2 void mark_cells_avx2(const std::uint8_t* slots, std::size_t count, std::uint8_t* marked) {
    std::uint32_t marked_bits[(CUBE_CELLS + 31) / 32] = {};
    const auto* words = reinterpret_cast<const int*>(marked_bits);
    const __m256i low_five_bits = _mm256_set1_epi32(31);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8, slots += 32) {
        const __m256i cells = cell_indices_of_8_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(slots)));
        const __m256i cell_words = _mm256_i32gather_epi32(words, _mm256_srli_epi32(cells, 5), 4);
        // Each pixel's bit at the top of its word, where the sign mask reads it.
        const __m256i at_top = _mm256_sllv_epi32(cell_words, _mm256_andnot_si256(cells, low_five_bits));
        if (_mm256_movemask_ps(_mm256_castsi256_ps(at_top)) != 0xFF) [[unlikely]]
            for (const std::uint32_t cell : eight_cells_avx2(cells).cell)
                marked_bits[cell / 32] |= std::uint32_t{1} << (cell % 32);
    }
    for (std::size_t cell = 0; cell < CUBE_CELLS; ++cell)
        if ((marked_bits[cell / 32] >> (cell % 32) & 1) != 0) marked[cell] = 1;
    mark_cells_plain(slots, count - i, marked);
}

// Each step gathers the earliest columns of its 8 pixels' cells and goes
// through them one by one only when some pixel lies to the left of its
// cell's earliest column, which after the first rows is rare.
COMMON_COLOURS_AVX2 void meet_cells_avx2(const std::uint8_t* row, std::uint32_t width, std::uint32_t y, std::uint32_t* earliest_x,
                          std::uint32_t* earliest_y) {
    const auto* columns = reinterpret_cast<const int*>(earliest_x);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    std::uint32_t x = 0;
    for (; x + 8 <= width; x += 8, row += 32) {
        const __m256i cells = cell_indices_of_8_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row)));
        const __m256i earliest = _mm256_i32gather_epi32(columns, cells, 4);
        const __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(x)), lanes);
        // Unsigned: a pixel is no earlier where max(x, earliest) is x.
        const __m256i no_earlier = _mm256_cmpeq_epi32(_mm256_max_epu32(xs, earliest), xs);
        if (_mm256_movemask_ps(_mm256_castsi256_ps(no_earlier)) != 0xFF) [[unlikely]] {
            const EightCells eight = eight_cells_avx2(cells);
            for (std::uint32_t k = 0; k < 8; ++k) meet_cell(x + k, y, eight.cell[k], earliest_x, earliest_y);
        }
    }
    for (; x < width; ++x, row += 4) meet_cell(x, y, cell_index_of_slots(row), earliest_x, earliest_y);
}

#endif
