// Moving pixels between the file image and the pixel buffer of a Bitmap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap/bitmap.h"
#include "bmp_header.h"

// Calls visit(stored pixels, their first slot, count) for runs of stored
// pixels that follow one another in the file image, the first stored row
// first: once for each row, or once for the whole image when its rows have
// no padding between them.
template <typename PixelRowVisitor>
inline void for_each_pixel_row(Bitmap& bitmap, PixelRowVisitor visit) {
    if (bitmap.width == 0 || bitmap.height == 0) return;
    const auto row_size = static_cast<std::size_t>(bmp_row_size(bitmap.bits_per_pixel, bitmap.width));
    const std::size_t row_slots = std::size_t{bitmap.width} * SLOTS_PER_PIXEL;
    if (row_size == std::size_t{bitmap.width} * (bitmap.bits_per_pixel / 8u)) {
        visit(bitmap.file_bytes + bitmap.pixel_offset, bitmap.pixels, std::size_t{bitmap.width} * bitmap.height);
        return;
    }
    // Offsets, not pointers, step from row to row: the last row may lack
    // its padding, and a pointer one row size past it would leave the file image.
    std::size_t stored = bitmap.pixel_offset;
    std::size_t slots = 0;
    for (std::uint32_t row = 0; row < bitmap.height; ++row, stored += row_size, slots += row_slots)
        visit(bitmap.file_bytes + stored, bitmap.pixels + slots, std::size_t{bitmap.width});
}

// Unpacking into a pixel buffer of at least this size takes the streaming
// row loops, unless the buffer is fresh from the system (memory.h). A buffer
// up to this size can still be in the last-level cache when the next pass
// reads it; beyond it, that pass starts on bytes long since evicted, and
// streaming spares reading the buffer in first.
inline constexpr std::size_t STREAMING_OUTPUT_BYTES = std::size_t{16} << 20;

// Creates the pixel buffer and fills it from the file image, a row at a
// time: the bytes of each stored pixel, blue, green, red and in a 32-bit
// file a fourth, go to its slots red, green, blue and alpha. A 24-bit file
// has no fourth byte; its slot 3 is set to 255 so that no byte of the
// buffer is left undefined. Throws std::bad_alloc when the buffer cannot be had.
void bitmap_unpack(Bitmap& bitmap);

// Writes the pixel buffer back into the file image, a row at a time, the
// reverse of bitmap_unpack: only the pixel bytes of each row, never its
// padding, so that unchanged pixels give back the very bytes they came from.
void bitmap_pack(Bitmap& bitmap);

// Builds a Bitmap around a file image that bitmap_read_header accepted,
// taking ownership of file_bytes, and unpacks its pixels. When the memory
// cannot be had, file_bytes is released and std::bad_alloc thrown.
Bitmap* bitmap_from_file_image(std::uint8_t* file_bytes, std::uint32_t file_size, const BitmapHeader& header);
