// The Bitmap record: one BMP image in memory, its pixel access, and the
// reading and writing of BMP files.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "bitmap/bitmap_failure.h"

// One image held in memory. It keeps the whole file exactly as it was read,
// header included, beside a pixel buffer that holds every pixel as four
// bytes (slot 0 red, 1 green, 2 blue, 3 alpha), whatever the depth of the
// file. Pixel (x, y) starts at byte (y * width + x) * 4; row 0 is the first
// row stored in the file. Writing packs the pixels back into the file image,
// so an image written back differs from its file only in changed pixels.
struct Bitmap {
    std::uint32_t file_size;       // bytes in file_bytes: the file's length
    std::uint8_t* file_bytes;      // the whole file image, owned
    std::uint32_t pixel_offset;    // where the pixel array starts in the file
    std::uint32_t width;           // pixels per row
    std::uint32_t height;          // rows, stored bottom-up or top-down
    std::uint32_t bits_per_pixel;  // 24 or 32
    std::uint8_t* pixels;          // width * height * 4 bytes, owned
};

inline constexpr std::size_t SLOT_RED = 0;
inline constexpr std::size_t SLOT_GREEN = 1;
inline constexpr std::size_t SLOT_BLUE = 2;
inline constexpr std::size_t SLOT_ALPHA = 3;
inline constexpr std::size_t SLOTS_PER_PIXEL = 4;

// Computed in size_t: a pixel buffer may hold more than 4 GiB.
inline std::size_t bitmap_pixel_buffer_size(std::uint32_t width, std::uint32_t height) {
    return std::size_t{width} * height * SLOTS_PER_PIXEL;
}

inline std::size_t bitmap_pixel_position(const Bitmap& bitmap, std::uint32_t x, std::uint32_t y) {
    assert(x < bitmap.width && y < bitmap.height);
    return (std::size_t{y} * bitmap.width + x) * SLOTS_PER_PIXEL;
}

inline std::uint32_t bitmap_width(const Bitmap& bitmap) { return bitmap.width; }
inline std::uint32_t bitmap_height(const Bitmap& bitmap) { return bitmap.height; }
inline std::uint32_t bitmap_depth(const Bitmap& bitmap) { return bitmap.bits_per_pixel; }

inline void bitmap_get_pixel(const Bitmap& bitmap, std::uint32_t x, std::uint32_t y,
                             std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) {
    const std::uint8_t* pixel = bitmap.pixels + bitmap_pixel_position(bitmap, x, y);
    red = pixel[SLOT_RED];
    green = pixel[SLOT_GREEN];
    blue = pixel[SLOT_BLUE];
}

// Slot 3 is left as it is, so a 32-bit pixel keeps its fourth byte.
inline void bitmap_set_pixel(Bitmap& bitmap, std::uint32_t x, std::uint32_t y,
                             std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    std::uint8_t* pixel = bitmap.pixels + bitmap_pixel_position(bitmap, x, y);
    pixel[SLOT_RED] = red;
    pixel[SLOT_GREEN] = green;
    pixel[SLOT_BLUE] = blue;
}

// A deep copy in the source's current state; it shares no buffer with it.
// Throws std::bad_alloc when the memory cannot be had.
Bitmap* bitmap_clone(const Bitmap& source);

// Releases the pixel buffer, the file image and the record.
void bitmap_free(Bitmap* bitmap);

// A Bitmap released when it goes out of scope, also when an exception passes.
struct BitmapRelease {
    void operator()(Bitmap* bitmap) const { bitmap_free(bitmap); }
};
using OwnedBitmap = std::unique_ptr<Bitmap, BitmapRelease>;

// A Bitmap read from its file, or why it could not be.
struct LoadedBitmap {
    BitmapFailure failure;
    OwnedBitmap bitmap;  // null on failure
};

// Reads a 24- or 32-bit BMP file into a new Bitmap. A file that cannot be
// opened, read or accepted gives the first failure found, in the order of
// BitmapFailureKind; nothing of it is kept. Throws std::bad_alloc when the
// image does not fit in memory.
[[nodiscard]] LoadedBitmap bitmap_try_load(const std::filesystem::path& path);

// Packs the pixels into the file image and writes the whole file image to
// path. The file is replaced only once it has been written completely; on
// failure (cannot_write) the previous content of path is kept.
[[nodiscard]] BitmapFailure bitmap_try_save(Bitmap& bitmap, const std::filesystem::path& path);

// Makes the names of the files saved so far safe from a power cut: each of
// their folders is synced once. Call it after the last save.
[[nodiscard]] BitmapFailure bitmap_try_sync_output_folders();

// bitmap_try_load and bitmap_try_save for a caller that cannot go on after
// a failure: they return only on success, and otherwise write the failure's
// line on standard error and end the process with exit status 1.
Bitmap* bitmap_load(const std::filesystem::path& path);
void bitmap_save(Bitmap& bitmap, const std::filesystem::path& path);
