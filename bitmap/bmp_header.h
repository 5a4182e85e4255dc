// The BMP header fields this system reads, and the limits a file must meet
// before any memory is spent on its pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap/bitmap_failure.h"

// All fields little-endian, at fixed offsets whatever kind of info header
// the file has, except in the old 12-byte core header, whose width and
// height are 16 bits wide and whose depth sits earlier.
inline constexpr std::size_t HEADER_PIXEL_OFFSET_AT = 10;  // bfOffBits
inline constexpr std::size_t HEADER_INFO_SIZE_AT = 14;     // biSize: the info header's length
inline constexpr std::size_t HEADER_WIDTH_AT = 18;         // biWidth
inline constexpr std::size_t HEADER_HEIGHT_AT = 22;        // biHeight
inline constexpr std::size_t HEADER_DEPTH_AT = 28;         // biBitCount
inline constexpr std::size_t HEADER_MINIMUM_SIZE = 30;     // the end of the fields read

inline constexpr std::size_t FILE_HEADER_SIZE = 14;
inline constexpr std::uint32_t CORE_INFO_SIZE = 12;
inline constexpr std::size_t CORE_WIDTH_AT = 18;           // bcWidth, 16 bits
inline constexpr std::size_t CORE_HEIGHT_AT = 20;          // bcHeight, 16 bits, rows stored bottom-up
inline constexpr std::size_t CORE_DEPTH_AT = 24;           // bcBitCount
inline constexpr std::size_t CORE_MINIMUM_SIZE = 26;

struct BitmapHeader {
    std::uint32_t pixel_offset;
    std::uint32_t width;
    std::uint32_t height;  // the number of rows, also for a top-down file
    std::uint32_t bits_per_pixel;
};

// The count bytes at offset, little-endian: the byte at offset is the lowest.
inline std::uint32_t read_le(std::int32_t count, std::size_t offset, const std::uint8_t* bytes) {
    std::uint32_t result = 0;
    for (std::int32_t i = count - 1; i >= 0; --i)
        result = result << 8 | bytes[offset + static_cast<std::size_t>(i)];
    return result;
}

inline bool has_bmp_signature(const std::uint8_t* bytes) { return bytes[0] == 0x42 && bytes[1] == 0x4D; }
inline bool is_supported_depth(std::uint32_t bits_per_pixel) { return bits_per_pixel == 24 || bits_per_pixel == 32; }

// Bytes in one stored row: the pixel bytes padded to a multiple of 4. Wide
// enough for any 32-bit width.
inline std::uint64_t bmp_row_size(std::uint32_t bits_per_pixel, std::uint32_t width) {
    return (std::uint64_t{bits_per_pixel} * width + 31) / 32 * 4;
}

// A header as checked: the fields where the file is acceptable, else why
// it is not, which never has an error number.
struct CheckedHeader {
    BitmapFailure failure;
    BitmapHeader header;  // all 0 when the file is rejected
};

// Checks the header of a file of size bytes and reads its fields. bytes holds
// the file's first bytes, at least HEADER_MINIMUM_SIZE of them or the whole
// file where it is shorter: nothing after the fields read is looked at, so
// the header is checked before the rest of the file is read. The failure
// is none when the file is acceptable, or else why to reject it, tested in this
// order: invalid_file_type, truncated_file (shorter than the fields read),
// invalid_file_depth, invalid_image_size, invalid_pixel_offset (the pixels
// would start inside the headers), truncated_file (the pixel rows reach past
// the end). The size is 64 bits wide, as a file's length is.
CheckedHeader bitmap_read_header(const std::uint8_t* bytes, std::uint64_t size);
