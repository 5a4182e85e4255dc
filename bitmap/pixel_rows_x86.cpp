#include "pixel_rows_x86.h"

#if COMMON_COLOURS_X86

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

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

// An ordinary store of 32 bytes, or a streaming one, which needs a 32-byte
// boundary.
template <bool streaming>
AVX2 inline void store_32_bytes(std::uint8_t* to, __m256i value) {
    if constexpr (streaming)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(to), value);
    else
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), value);
}

template <bool streaming>
AVX2 void decode_24_steps(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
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
    decode_24_plain(from, to, count - i);
}

template <bool streaming>
AVX2 void swap_32_steps(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    const __m256i shuffle = shuffle_swap_red_blue();
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8, from += 32, to += 32) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        store_32_bytes<streaming>(to, _mm256_shuffle_epi8(pixels, shuffle));
    }
    decode_32_plain(from, to, count - i);
}

AVX2 void decode_24_avx2(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    decode_24_steps<false>(from, to, count);
}

AVX2 void swap_32_avx2(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    swap_32_steps<false>(from, to, count);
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

// The streaming forms. Non-temporal stores must start on a boundary of
// their size, so each form first converts the pixels before the first
// boundary the ordinary way.

// The pixels of a run of 4-byte outputs at to that come before a 32-byte
// boundary, or count when none is reached.
std::size_t pixels_before_32_byte_boundary(const std::uint8_t* to, std::size_t count) {
    const auto misalignment = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(to) % 32);
    return std::min(count, (32 - misalignment) % 32 / 4);
}

AVX2 void decode_24_avx2_streaming(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    // Pixel slots are 4-byte aligned in every pixel buffer; any other
    // destination never reaches a boundary and takes the ordinary form.
    if (reinterpret_cast<std::uintptr_t>(to) % 4 != 0) return decode_24_steps<false>(from, to, count);
    const std::size_t head = pixels_before_32_byte_boundary(to, count);
    decode_24_plain(from, to, head);
    decode_24_steps<true>(from + head * 3, to + head * 4, count - head);
}

// Output byte j of swapping red and blue is input byte j + 2, j or j - 2 as
// j is the first, the third or another byte of its pixel.
void swap_bytes_plain(const std::uint8_t* from, std::uint8_t* to, std::size_t begin, std::size_t end) {
    constexpr int SOURCE_STEP[4] = {2, 0, -2, 0};
    for (std::size_t j = begin; j < end; ++j)
        to[j] = from[static_cast<std::ptrdiff_t>(j) + SOURCE_STEP[j % 4]];
}

// A pixel buffer's slots start on 4-byte boundaries, so from the first
// pixel on a 32-byte boundary each step is one shuffle of 8 whole pixels.
AVX2 void swap_32_whole_pixels_streaming(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    const std::size_t head = pixels_before_32_byte_boundary(to, count);
    decode_32_plain(from, to, head);
    swap_32_steps<true>(from + head * 4, to + head * 4, count - head);
}

// A file's pixel array may start at any byte, so the 32-byte boundaries of
// the output need not fall between pixels. Each output vector is therefore
// chosen byte by byte from three loads of the input, at its own place and 2
// bytes either side, by masks that depend only on where the pixels start.
AVX2 void swap_32_avx2_streaming(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    if (reinterpret_cast<std::uintptr_t>(to) % 4 == 0) return swap_32_whole_pixels_streaming(from, to, count);
    const std::size_t bytes = count * 4;
    // The first boundary at least 2 bytes in, so that the load behind it
    // stays inside the input.
    std::size_t j = (32 - static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(to) % 32)) % 32;
    if (j < 2) j += 32;
    swap_bytes_plain(from, to, 0, std::min(j, bytes));
    alignas(32) std::uint8_t behind_bytes[32];
    alignas(32) std::uint8_t ahead_bytes[32];
    for (std::size_t k = 0; k < 32; ++k) {
        behind_bytes[k] = (j + k) % 4 == 2 ? 0xFF : 0;
        ahead_bytes[k] = (j + k) % 4 == 0 ? 0xFF : 0;
    }
    const __m256i behind = _mm256_load_si256(reinterpret_cast<const __m256i*>(behind_bytes));
    const __m256i ahead = _mm256_load_si256(reinterpret_cast<const __m256i*>(ahead_bytes));
    // The load ahead reads 2 bytes past the output vector.
    for (; j + 34 <= bytes; j += 32) {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + j));
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + j - 2));
        const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + j + 2));
        const __m256i swapped = _mm256_blendv_epi8(_mm256_blendv_epi8(here, before, behind), after, ahead);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(to + j), swapped);
    }
    swap_bytes_plain(from, to, j, bytes);
}

// Stored 24-bit pixels are 3 bytes, and 3 has an inverse modulo 16 (11), so
// some pixel among any 16 starts on a 16-byte boundary. From there each step
// packs 16 pixels into 48 bytes and stores them as three aligned 16-byte
// vectors.
AVX2 void encode_24_avx2_streaming(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    const auto misalignment = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(to) % 16);
    const std::size_t head = std::min(count, (16 - misalignment) % 16 * 11 % 16);
    encode_24_plain(from, to, head);
    from += head * 4;
    to += head * 3;
    count -= head;
    const __m256i shuffle = shuffle_slots_to_24();
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16, from += 64, to += 48) {
        const __m256i first = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)), shuffle);
        const __m256i second =
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32)), shuffle);
        // Four runs of 12 bytes, each at the start of its 16-byte lane.
        const __m128i a = _mm256_castsi256_si128(first);
        const __m128i b = _mm256_extracti128_si256(first, 1);
        const __m128i c = _mm256_castsi256_si128(second);
        const __m128i d = _mm256_extracti128_si256(second, 1);
        auto* out = reinterpret_cast<__m128i*>(to);
        _mm_stream_si128(out, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_stream_si128(out + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_stream_si128(out + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
    }
    encode_24_plain(from, to, count - i);
}

}  // namespace

RowCodec avx2_row_codec() { return {"avx2", false, decode_24_avx2, swap_32_avx2, encode_24_avx2, swap_32_avx2}; }

RowCodec avx2_streaming_row_codec() {
    return {"avx2 streaming", true, decode_24_avx2_streaming, swap_32_avx2_streaming, encode_24_avx2_streaming,
            swap_32_avx2_streaming};
}

#endif
