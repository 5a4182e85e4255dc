// The large image pairs the benchmarks run on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "bmp_maker.h"

// Pixels drawn at random from a palette of a few thousand colours. The two
// images of a pair draw from palettes that overlap in about half their
// colours, so they share some level triples and not others. The same
// arguments always give the same pixels.
std::vector<Rgba> bench_pixels(std::uint32_t width, std::uint32_t rows, int which_image);

// Writes first.bmp and second.bmp of width x rows at the given depth into folder.
void write_bench_pair(const std::filesystem::path& folder, std::uint32_t width, std::uint32_t rows,
                      std::uint16_t bits_per_pixel);
