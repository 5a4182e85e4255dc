// Checks inside fuzz targets, and where a BMP file stores each pixel, worked
// out here on its own so that the code under test is not its own judge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bmp_header.h"

// A broken invariant is a finding: abort, so that libFuzzer (or the replay
// driver under CTest) reports it and keeps the input.
#define FUZZ_CHECK(condition, what)                                                              \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "%s:%d: fuzz check failed: %s (%s)\n", __FILE__, __LINE__, what, \
                         #condition);                                                            \
            std::abort();                                                                        \
        }                                                                                        \
    } while (false)

// The fuzz targets allocate at most this much for the pixels of one image,
// so that an input can never run them out of memory (libFuzzer stops at
// 2 GiB). Inputs that claim more are skipped as bitmap_load would have
// them: the header checks tie the pixels to the length of the file, so only
// files of many megabytes get here.
inline constexpr std::size_t FUZZ_MAX_PIXEL_BYTES = std::size_t{64} << 20;

inline bool fuzz_pixels_fit(const BitmapHeader& header) {
    return std::uint64_t{header.width} * header.height * 4 <= FUZZ_MAX_PIXEL_BYTES;
}

// Offset in the file of the first byte of pixel (x, y): rows of whole
// 4-byte words, row 0 at the pixel offset, 3 or 4 bytes a pixel.
inline std::size_t stored_pixel_at(const BitmapHeader& header, std::uint32_t x, std::uint32_t y) {
    const std::uint64_t row_size = (std::uint64_t{header.bits_per_pixel} * header.width + 31) / 32 * 4;
    return static_cast<std::size_t>(header.pixel_offset + y * row_size + std::uint64_t{x} * (header.bits_per_pixel / 8));
}
