#include "cell_indexer_x86.h"

#if COMMON_COLOURS_X86

#include <immintrin.h>

#include "cell_indexer_plain.h"

namespace {

#define AVX2 __attribute__((target("avx2")))

// The cells of the 8 pixels in pixels. Per byte, level (v + 1) >> 3 is
// (v >> 3) plus one where the low three bits are all set, which keeps 255
// from overflowing a byte. Then red * 33 + green and blue pair up in 16
// bits, and (red * 33 + green) * 33 + blue in 32.
AVX2 __m256i cell_indices_of_8(__m256i pixels) {
    const __m256i low_bits = _mm256_set1_epi8(7);
    const __m256i eighth = _mm256_and_si256(_mm256_srli_epi16(pixels, 3), _mm256_set1_epi8(0x1F));
    const __m256i carry = _mm256_cmpeq_epi8(_mm256_and_si256(pixels, low_bits), low_bits);
    const __m256i levels = _mm256_sub_epi8(eighth, carry);
    // Per pixel, bytes red, green, blue, alpha times 33, 1, 1, 0.
    const __m256i pairs = _mm256_maddubs_epi16(levels, _mm256_set1_epi32(0x00010121));
    // Per pixel, words (red * 33 + green), blue times 33, 1.
    return _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010021));
}

}  // namespace

AVX2 void index_cells_avx2(const std::uint8_t* slots, std::size_t count, std::uint32_t* indices) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8, slots += 32) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(slots));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(indices + i), cell_indices_of_8(pixels));
    }
    index_cells_plain(slots, count - i, indices + i);
}

#endif
