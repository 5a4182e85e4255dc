#include "pixel_rows_x86.h"

#if COMMON_COLOURS_X86

#include <immintrin.h>

#include "pixel_rows_plain.h"

namespace {

#define AVX2 __attribute__((target("avx2")))

// Within each 16-byte lane: four stored blue-green-red pixels become four
// red-green-blue slots with a zero fourth byte (-1 selects zero).
AVX2 __m256i shuffle_24_to_slots() {
    return _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1,  //
                            2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
}

// The first and third byte of every pixel trade places, in both directions.
AVX2 __m256i shuffle_swap_red_blue() {
    return _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,  //
                            2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
}

// Within each lane: four slots become twelve stored bytes at the lane's start.
AVX2 __m256i shuffle_slots_to_24() {
    return _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                            2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
}

AVX2 void decode_24_avx2(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    const __m256i shuffle = shuffle_24_to_slots();
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    std::size_t i = 0;
    // Each step loads 16 bytes at from + 12 for 12 of them: it stops while
    // 2 pixels are left, so that no load reaches past the row.
    for (; i + 10 <= count; i += 8, from += 24, to += 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 12));
        const __m256i stored = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        const __m256i slots = _mm256_or_si256(_mm256_shuffle_epi8(stored, shuffle), alpha);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), slots);
    }
    decode_24_plain(from, to, count - i);
}

AVX2 void swap_32_avx2(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    const __m256i shuffle = shuffle_swap_red_blue();
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8, from += 32, to += 32) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_shuffle_epi8(pixels, shuffle));
    }
    decode_32_plain(from, to, count - i);
}

AVX2 void encode_24_avx2(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    const __m256i shuffle = shuffle_slots_to_24();
    std::size_t i = 0;
    // Each lane is stored as 16 bytes of which 12 count; the 4 extra bytes
    // land on the next pixels, which are written after them. The loop stops
    // while 2 pixels are left, so the extra bytes never pass the row.
    for (; i + 10 <= count; i += 8, from += 32, to += 24) {
        const __m256i slots = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        const __m256i stored = _mm256_shuffle_epi8(slots, shuffle);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(stored));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 12), _mm256_extracti128_si256(stored, 1));
    }
    encode_24_plain(from, to, count - i);
}

}  // namespace

RowCodec avx2_row_codec() { return {"avx2", decode_24_avx2, swap_32_avx2, encode_24_avx2, swap_32_avx2}; }

#endif
