// Small images for tests, in memory and on disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "bitmap.h"
#include "bmp_maker.h"

// A Bitmap made from a file image, as bitmap_load makes it; the test owns it.
Bitmap* bitmap_from_bytes(const std::vector<std::uint8_t>& bytes);

// An image of width x rows pixels, row 0 (the first stored) first.
std::vector<std::uint8_t> bmp_of(std::uint32_t width, std::uint32_t rows, const std::vector<Rgba>& pixels,
                                 std::uint16_t bits_per_pixel = 24);

// An image whose every pixel is the same colour.
std::vector<std::uint8_t> bmp_filled(std::uint32_t width, std::uint32_t rows, Rgba colour,
                                     std::uint16_t bits_per_pixel = 24);

// bytes with the count-byte little-endian field at offset set to value.
std::vector<std::uint8_t> with_field(std::vector<std::uint8_t> bytes, std::size_t offset, std::uint32_t value,
                                     int count = 4);

// The colours of a Bitmap's pixels, row by row.
std::vector<Rgba> pixels_of(const Bitmap& bitmap);

#include <ostream>

inline std::ostream& operator<<(std::ostream& out, const Rgba& pixel) {
    return out << '(' << int{pixel.red} << ' ' << int{pixel.green} << ' ' << int{pixel.blue} << ' '
               << int{pixel.alpha} << ')';
}
