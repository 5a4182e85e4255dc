// Moving pixels between the file image and the pixel buffer of a Bitmap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap.h"
#include "bmp_header.h"

// The slot of each byte of a stored pixel: blue, green, red, then the fourth
// byte of a 32-bit pixel.
inline constexpr std::size_t SLOT_OF_BYTE[4] = {SLOT_BLUE, SLOT_GREEN, SLOT_RED, SLOT_ALPHA};

// Calls visit(bitmap, pixel index, byte offset, byte number) once for each
// pixel byte of the file image: row by row from the first row stored,
// column by column, byte by byte; row padding is passed over. The visitor
// is a template parameter so that it is inlined: there is no call per byte.
template <typename PixelByteVisitor>
inline void for_each_pixel_byte(Bitmap& bitmap, PixelByteVisitor visit) {
    if (bitmap.width == 0 || bitmap.height == 0) return;  // a huge count of empty rows costs nothing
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

struct UnpackPixelByte {
    void operator()(Bitmap& bitmap, std::size_t pixel_index, std::size_t byte_offset, std::size_t byte_number) const {
        bitmap.pixels[pixel_index * SLOTS_PER_PIXEL + SLOT_OF_BYTE[byte_number]] =
            bitmap.file_bytes[byte_offset + byte_number];
    }
};

struct PackPixelByte {
    void operator()(Bitmap& bitmap, std::size_t pixel_index, std::size_t byte_offset, std::size_t byte_number) const {
        bitmap.file_bytes[byte_offset + byte_number] =
            bitmap.pixels[pixel_index * SLOTS_PER_PIXEL + SLOT_OF_BYTE[byte_number]];
    }
};

inline constexpr UnpackPixelByte unpack_pixel_byte{};
inline constexpr PackPixelByte pack_pixel_byte{};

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

// Unpacking whose pixel buffer, and packing whose file image, is at least
// this large takes the streaming row codec, unless the pixel buffer is
// fresh from the system (memory.h). Output up to this size can still be in
// the last-level cache when the next pass reads it; beyond it, that pass
// starts on bytes long since evicted, and streaming spares reading the
// output in first.
inline constexpr std::size_t STREAMING_OUTPUT_BYTES = std::size_t{16} << 20;

// Creates the pixel buffer and fills it from the file image, as the byte
// walk with unpack_pixel_byte does, a row at a time. A 24-bit file has no
// fourth byte; its slot 3 is set to 255 so that no byte of the buffer is
// left undefined. Throws std::bad_alloc when the buffer cannot be had.
void bitmap_unpack(Bitmap& bitmap);

// Writes the pixel buffer back into the file image, as the byte walk with
// pack_pixel_byte does, a row at a time; unchanged pixels give back the very
// bytes they came from.
void bitmap_pack(Bitmap& bitmap);

// Builds a Bitmap around a file image that bitmap_read_header accepted,
// taking ownership of file_bytes, and unpacks its pixels. When the memory
// cannot be had, file_bytes is released and std::bad_alloc thrown.
Bitmap* bitmap_from_file_image(std::uint8_t* file_bytes, std::uint32_t file_size, const BitmapHeader& header);
