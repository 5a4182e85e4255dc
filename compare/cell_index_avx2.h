// The cells of 8 pixels at once with AVX2, for the x86 paths that work
// out cells in vector registers and use them there.
#pragma once

#include "platform/processor_features.h"

#if COMMON_COLOURS_X86

#include <immintrin.h>

#include <cstdint>

// The cells of the 8 pixels in pixels, as cell_index gives them. Per byte,
// level (v + 1) >> 3 is (v >> 3) plus one where the low three bits are all
// set, which keeps 255 from overflowing a byte. Then red * 33 + green and
// blue pair up in 16 bits, and (red * 33 + green) * 33 + blue in 32.
COMMON_COLOURS_AVX2 inline __m256i cell_indices_of_8_avx2(__m256i pixels) {
    const __m256i low_bits = _mm256_set1_epi8(7);
    const __m256i eighth = _mm256_and_si256(_mm256_srli_epi16(pixels, 3), _mm256_set1_epi8(0x1F));
    const __m256i carry = _mm256_cmpeq_epi8(_mm256_and_si256(pixels, low_bits), low_bits);
    const __m256i levels = _mm256_sub_epi8(eighth, carry);
    // Per pixel, bytes red, green, blue, alpha times 33, 1, 1, 0.
    const __m256i pairs = _mm256_maddubs_epi16(levels, _mm256_set1_epi32(0x00010121));
    // Per pixel, words (red * 33 + green), blue times 33, 1.
    return _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010021));
}

// The 8 cells of cell_indices_of_8_avx2 in general registers, for table
// look-ups. On x86-64 they move in pairs, two cells to a 64-bit word, which
// takes half the moves of one at a time.
struct EightCells {
    std::uint32_t cell[8];
};

COMMON_COLOURS_AVX2 inline EightCells eight_cells_avx2(__m256i cells) {
#if defined(__x86_64__)
    const __m128i low = _mm256_castsi256_si128(cells);
    const __m128i high = _mm256_extracti128_si256(cells, 1);
    const auto a = static_cast<std::uint64_t>(_mm_cvtsi128_si64(low));
    const auto b = static_cast<std::uint64_t>(_mm_extract_epi64(low, 1));
    const auto c = static_cast<std::uint64_t>(_mm_cvtsi128_si64(high));
    const auto d = static_cast<std::uint64_t>(_mm_extract_epi64(high, 1));
    return {{static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(b),
             static_cast<std::uint32_t>(b >> 32), static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(c >> 32),
             static_cast<std::uint32_t>(d), static_cast<std::uint32_t>(d >> 32)}};
#else
    EightCells eight;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(eight.cell), cells);
    return eight;
#endif
}

#endif
