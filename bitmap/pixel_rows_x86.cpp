#include "pixel_rows_x86.h"

#if COMMON_COLOURS_X86

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "pixel_rows_plain.h"

namespace {

// Within each 16-byte lane: four stored blue-green-red pixels become four
// red-green-blue slots with a zero fourth byte (-1 selects zero).
COMMON_COLOURS_AVX2 __m256i shuffle_24_to_slots() {
    return _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1,  //
                            2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
}

// The first and third byte of every pixel trade places.
COMMON_COLOURS_AVX2 __m256i shuffle_swap_red_blue() {
    return _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,  //
                            2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
}

// An ordinary store of 32 bytes, or a streaming one, which needs a 32-byte
// boundary.
template <bool streaming>
COMMON_COLOURS_AVX2 inline void store_32_bytes(std::uint8_t* to, __m256i value) {
    if constexpr (streaming)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(to), value);
    else
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), value);
}

template <bool streaming>
COMMON_COLOURS_AVX2 void decode_24_steps(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    const __m256i shuffle = shuffle_24_to_slots();
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    std::size_t i = 0;
    // Each step loads 16 bytes at from + 12 for 12 of them: it stops while
    // 2 pixels are left, so that no load reaches past the row.
    for (; i + 10 <= count; i += 8, from += 24, to += 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 12));
        const __m256i stored = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        store_32_bytes<streaming>(to, _mm256_or_si256(_mm256_shuffle_epi8(stored, shuffle), alpha));
    }
    decode_24_loop(from, to, count - i);
}

COMMON_COLOURS_AVX2 void decode_24_avx2(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    decode_24_steps<false>(from, to, count);
}

COMMON_COLOURS_AVX2 void swap_32_avx2(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    swap_32_loop(from, to, count);
}

COMMON_COLOURS_AVX2 void encode_24_avx2(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    encode_24_loop(from, to, count);
}

// The streaming loops. Non-temporal stores must start on a boundary of
// their size, so each loop first converts the pixels before the first
// boundary the ordinary way. Pixel slots are 4-byte aligned in every pixel
// buffer; any other destination never reaches a boundary between pixels
// and takes the ordinary stores throughout.

// The pixels of a run of 4-byte outputs at to that come before a 32-byte
// boundary, or count when none is reached.
std::size_t pixels_before_32_byte_boundary(const std::uint8_t* to, std::size_t count) {
    const auto misalignment = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(to) % 32);
    return std::min(count, (32 - misalignment) % 32 / 4);
}

bool on_slot_boundary(const std::uint8_t* to) { return reinterpret_cast<std::uintptr_t>(to) % 4 == 0; }

COMMON_COLOURS_AVX2 void decode_24_avx2_streaming(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    if (!on_slot_boundary(to)) return decode_24_steps<false>(from, to, count);
    const std::size_t head = pixels_before_32_byte_boundary(to, count);
    decode_24_loop(from, to, head);
    decode_24_steps<true>(from + head * 3, to + head * 4, count - head);
}

COMMON_COLOURS_AVX2 void swap_32_avx2_streaming(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    if (!on_slot_boundary(to)) return swap_32_loop(from, to, count);
    const std::size_t head = pixels_before_32_byte_boundary(to, count);
    swap_32_loop(from, to, head);
    from += head * 4;
    to += head * 4;
    count -= head;
    const __m256i shuffle = shuffle_swap_red_blue();
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8, from += 32, to += 32) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        store_32_bytes<true>(to, _mm256_shuffle_epi8(pixels, shuffle));
    }
    swap_32_loop(from, to, count - i);
}

}  // namespace

RowLoops avx2_row_loops() { return {"avx2", decode_24_avx2, swap_32_avx2, encode_24_avx2, swap_32_avx2}; }

StreamingRowLoops avx2_streaming_row_loops() {
    return {"avx2 streaming", true, decode_24_avx2_streaming, swap_32_avx2_streaming};
}

#endif
