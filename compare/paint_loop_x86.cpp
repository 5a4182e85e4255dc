#include "paint_loop_x86.h"

#if COMMON_COLOURS_X86

#include <immintrin.h>

#include "cell_index_avx2.h"
#include "paint_loop_plain.h"

// The cells never leave registers for memory. The 8 verdicts are collected
// a byte each into one 64-bit word; widening each byte with its sign turns
// 255 into a mask of a whole pixel, which the white of red, green and blue
// narrows to the three colour slots.
COMMON_COLOURS_AVX2 void paint_cells_avx2(std::uint8_t* slots, std::size_t count, const std::uint8_t* verdicts) {
    const __m256i white = _mm256_set1_epi32(0x00FFFFFF);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8, slots += 32) {
        auto* pixels = reinterpret_cast<__m256i*>(slots);
        const __m256i eight = _mm256_loadu_si256(pixels);
        const EightCells cells = eight_cells_avx2(cell_indices_of_8_avx2(eight));
        std::uint64_t verdict_bytes = 0;
        for (std::size_t k = 0; k < 8; ++k) verdict_bytes |= std::uint64_t{verdicts[cells.cell[k]]} << (8 * k);
        const __m256i masks = _mm256_and_si256(
            _mm256_cvtepi8_epi32(_mm_set_epi64x(0, static_cast<long long>(verdict_bytes))), white);
        _mm256_storeu_si256(pixels, _mm256_or_si256(eight, masks));
    }
    paint_cells_plain(slots, count - i, verdicts);
}

#endif
