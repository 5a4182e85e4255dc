// The byte walk: the plain definition of moving pixels between a file image
// and its pixel buffer, one byte at a time, which the row loops and
// bitmap_unpack and bitmap_pack are held to.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap/bitmap.h"
#include "bmp_header.h"

// The slot of each byte of a stored pixel: blue, green, red, then the fourth
// byte of a 32-bit pixel.
inline constexpr std::size_t SLOT_OF_BYTE[4] = {SLOT_BLUE, SLOT_GREEN, SLOT_RED, SLOT_ALPHA};

// Calls visit(bitmap, pixel index, byte offset, byte number) once for each
// pixel byte of the file image: row by row from the first row stored,
// column by column, byte by byte; row padding is passed over.
template <typename PixelByteVisitor>
void for_each_pixel_byte(Bitmap& bitmap, PixelByteVisitor visit) {
    if (bitmap.width == 0 || bitmap.height == 0) return;
    const std::size_t bytes_per_pixel = bitmap.bits_per_pixel >> 3;
    const auto row_size = static_cast<std::size_t>(bmp_row_size(bitmap.bits_per_pixel, bitmap.width));
    std::size_t row_start = bitmap.pixel_offset;
    std::size_t pixel_index = 0;
    for (std::uint32_t row = 0; row < bitmap.height; ++row, row_start += row_size) {
        std::size_t byte_offset = row_start;
        for (std::uint32_t column = 0; column < bitmap.width; ++column, ++pixel_index, byte_offset += bytes_per_pixel)
            for (std::size_t byte_number = 0; byte_number < bytes_per_pixel; ++byte_number)
                visit(bitmap, pixel_index, byte_offset, byte_number);
    }
}

inline void unpack_pixel_byte(Bitmap& bitmap, std::size_t pixel_index, std::size_t byte_offset, std::size_t byte_number) {
    bitmap.pixels[pixel_index * SLOTS_PER_PIXEL + SLOT_OF_BYTE[byte_number]] = bitmap.file_bytes[byte_offset + byte_number];
}

inline void pack_pixel_byte(Bitmap& bitmap, std::size_t pixel_index, std::size_t byte_offset, std::size_t byte_number) {
    bitmap.file_bytes[byte_offset + byte_number] = bitmap.pixels[pixel_index * SLOTS_PER_PIXEL + SLOT_OF_BYTE[byte_number]];
}
