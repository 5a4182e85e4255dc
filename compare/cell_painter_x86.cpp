#include "cell_painter_x86.h"

#if COMMON_COLOURS_X86

#include <immintrin.h>

#include <cstring>

#define AVX2 __attribute__((target("avx2")))

// The 8 verdicts are gathered a byte each into one 64-bit word; widening
// each byte with its sign turns 255 into a mask of a whole pixel, which the
// white of red, green and blue narrows to the three colour slots.
AVX2 void paint_cells_avx2(std::uint8_t* slots, const std::uint32_t* cells, std::size_t count,
                           const std::uint8_t* verdicts) {
    const __m256i white = _mm256_set1_epi32(0x00FFFFFF);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8, slots += 32) {
        const std::uint64_t eight = std::uint64_t{verdicts[cells[i]]} | std::uint64_t{verdicts[cells[i + 1]]} << 8 |
                                    std::uint64_t{verdicts[cells[i + 2]]} << 16 |
                                    std::uint64_t{verdicts[cells[i + 3]]} << 24 |
                                    std::uint64_t{verdicts[cells[i + 4]]} << 32 |
                                    std::uint64_t{verdicts[cells[i + 5]]} << 40 |
                                    std::uint64_t{verdicts[cells[i + 6]]} << 48 |
                                    std::uint64_t{verdicts[cells[i + 7]]} << 56;
        const __m256i masks = _mm256_and_si256(
            _mm256_cvtepi8_epi32(_mm_set_epi64x(0, static_cast<long long>(eight))), white);
        auto* pixels = reinterpret_cast<__m256i*>(slots);
        _mm256_storeu_si256(pixels, _mm256_or_si256(_mm256_loadu_si256(pixels), masks));
    }
    for (; i < count; ++i, slots += 4) {
        const std::uint32_t mask = 0x00FFFFFFu & (0u - (std::uint32_t{verdicts[cells[i]]} >> 7));
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, slots, sizeof pixel);
        pixel |= mask;
        std::memcpy(slots, &pixel, sizeof pixel);
    }
}

#endif
