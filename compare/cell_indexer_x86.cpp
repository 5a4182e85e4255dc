/*
 * Turns four-byte pixels into 32-bit cell indices, eight at a time in AVX2 registers.
 */
#include "cell_indexer_x86.h"

#if COMMON_COLOURS_X86

#include <immintrin.h>

#include "cell_index_avx2.h"
#include "cell_indexer_plain.h"

#define AVX2 __attribute__((target("avx2")))

AVX2 void index_cells_avx2(const std::uint8_t* slots, std::size_t count, std::uint32_t* indices) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8, slots += 32) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(slots));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(indices + i), cell_indices_of_8_avx2(pixels));
    }
    // slots has already moved past the whole steps: of 19 pixels, i is 16 and 3 remain.
    index_cells_plain(slots, count - i, indices + i);
}

#endif
