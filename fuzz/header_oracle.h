// The answer the header checks must give, written out on its own from the
// rules they follow, so that the code under test is not its own judge.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap/bitmap_failure.h"

// The count bytes at offset, little-endian.
inline std::uint32_t oracle_field(const std::uint8_t* bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

// The old 12-byte core header has 16-bit sizes and its depth at 24.
inline bool oracle_is_core(const std::uint8_t* bytes) { return oracle_field(bytes, 14, 4) == 12; }

// The rejection of size bytes as a file image, in the order the checks are
// made; none when the file is accepted.
inline BitmapFailureKind expected_rejection(const std::uint8_t* bytes, std::size_t size) {
    using enum BitmapFailureKind;
    if (size < 2 || bytes[0] != 'B' || bytes[1] != 'M') return invalid_file_type;
    if (size < 18) return truncated_file;
    const std::uint32_t info_size = oracle_field(bytes, 14, 4);
    const bool core = oracle_is_core(bytes);
    const std::size_t fields_end = core ? 26 : 30;
    if (size < fields_end) return truncated_file;
    const std::uint32_t depth = core ? oracle_field(bytes, 24, 2) : oracle_field(bytes, 28, 2);
    if (depth != 24 && depth != 32) return invalid_file_depth;
    const std::uint32_t width = core ? oracle_field(bytes, 18, 2) : oracle_field(bytes, 18, 4);
    const std::uint32_t height = core ? oracle_field(bytes, 20, 2) : oracle_field(bytes, 22, 4);
    if (width >= 0x80000000u || height == 0x80000000u) return invalid_image_size;
    const std::uint64_t offset = oracle_field(bytes, 10, 4);
    if (offset < 14 + std::uint64_t{info_size} || offset < fields_end) return invalid_pixel_offset;
    const std::uint64_t rows = height > 0x80000000u ? 0x100000000u - std::uint64_t{height} : height;
    if (width == 0 || rows == 0) return none;
    // At most 2^31 - 2 further rows of at most 2^33 - 4 bytes, the offset and
    // one row of pixels: below 2^64, so the sum cannot wrap.
    const std::uint64_t row_size = (std::uint64_t{depth} * width + 31) / 32 * 4;
    const std::uint64_t end = offset + (rows - 1) * row_size + std::uint64_t{width} * (depth / 8);
    return end > size ? truncated_file : none;
}
