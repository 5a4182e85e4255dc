// Test images as Bitmap records; bmp_maker.h builds their files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "bitmap/bitmap.h"
#include "bmp_maker.h"

// A Bitmap made from a file image, as bitmap_load makes it; the test owns it.
Bitmap* bitmap_from_bytes(const std::vector<std::uint8_t>& bytes);

// A colour in level triple number triple of the 33 x 33 x 33, numbered so
// that neighbouring numbers lie far apart in the cube; shade moves its
// channels within their levels, so that two pixels of one triple can differ.
// Numbers below 35937 give triples of their own.
Rgba colour_in_triple(std::size_t triple, std::uint32_t shade);

// The small pair most tests of the outputs run on: a 24-bit 2 x 2 first
// image and a 32-bit 1 x 3 second one whose pixels all lie in one level
// triple, so that the combined image is the first image and both clear
// images are white.
struct SharedPair {
    std::vector<std::uint8_t> first, second, first_clear, second_clear;
};
const SharedPair& shared_pair();

// The colours of a Bitmap's pixels, row by row.
std::vector<Rgba> pixels_of(const Bitmap& bitmap);

#include <ostream>

// Failures shown in test reports by their messages, not as numbers.
inline void PrintTo(BitmapFailureKind kind, std::ostream* out) {
    *out << (kind == BitmapFailureKind::none ? "none" : bitmap_failure_message(kind).text);
}

inline std::ostream& operator<<(std::ostream& out, const Rgba& pixel) {
    return out << '(' << int{pixel.red} << ' ' << int{pixel.green} << ' ' << int{pixel.blue} << ' '
               << int{pixel.alpha} << ')';
}
