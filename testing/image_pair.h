// Image pairs of any size whose colours overlap in part: what the
// benchmarks time, and what make_pair writes to compare two builds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "bmp_maker.h"

// Pixels drawn at random from a palette of a few thousand colours. The two
// images of a pair draw from palettes that overlap in about half their
// colours, so they share some level triples and not others. The same
// arguments always give the same pixels.
std::vector<Rgba> image_pair_pixels(std::uint32_t width, std::uint32_t rows, int which_image);

// Writes first.bmp and second.bmp of width x rows at the given depths into folder.
void write_image_pair(const std::filesystem::path& folder, std::uint32_t width, std::uint32_t rows,
                      std::uint16_t first_bits_per_pixel, std::uint16_t second_bits_per_pixel);
