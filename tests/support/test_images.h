// Test images as Bitmap records; bmp_maker.h builds their files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "bitmap.h"
#include "bmp_maker.h"

// A Bitmap made from a file image, as bitmap_load makes it; the test owns it.
Bitmap* bitmap_from_bytes(const std::vector<std::uint8_t>& bytes);

// The colours of a Bitmap's pixels, row by row.
std::vector<Rgba> pixels_of(const Bitmap& bitmap);

#include <ostream>

inline std::ostream& operator<<(std::ostream& out, const Rgba& pixel) {
    return out << '(' << int{pixel.red} << ' ' << int{pixel.green} << ' ' << int{pixel.blue} << ' '
               << int{pixel.alpha} << ')';
}
