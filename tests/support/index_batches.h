// Image shapes whose pixels cross batches of cell indices, for the tests
// that hold the survey and painting to their definitions across them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cell_index_batches.h"
#include "small_image.h"

struct BatchShape {
    std::uint32_t width;
    std::uint32_t rows;
    std::uint16_t bits_per_pixel;
};

// Rows wider than one and than two batches, and rows narrower than a batch
// whose pixels fill several, at both depths: first as small images, which
// are surveyed and painted on the cube itself, then as larger ones, which
// go through the tables and the survey loops.
inline constexpr std::uint32_t BATCH_PIXELS = static_cast<std::uint32_t>(CELL_INDEX_BATCH);
inline constexpr BatchShape SHAPES_ACROSS_BATCHES[] = {
    {BATCH_PIXELS + 1, 3, 24},          {BATCH_PIXELS + 1, 3, 32},          {2 * BATCH_PIXELS + 3, 3, 24},
    {2 * BATCH_PIXELS + 3, 3, 32},      {BATCH_PIXELS * 2 / 3 + 17, 4, 24}, {BATCH_PIXELS * 2 / 3 + 17, 4, 32},
    {BATCH_PIXELS + 1, 9, 24},          {BATCH_PIXELS + 1, 9, 32},          {2 * BATCH_PIXELS + 3, 5, 24},
    {2 * BATCH_PIXELS + 3, 5, 32},      {BATCH_PIXELS * 2 / 3 + 17, 14, 24}, {BATCH_PIXELS * 2 / 3 + 17, 14, 32}};

constexpr bool is_small_shape(const BatchShape& shape) {
    return std::size_t{shape.width} * shape.rows < SMALL_IMAGE_PIXELS;
}
static_assert(is_small_shape(SHAPES_ACROSS_BATCHES[0]) && is_small_shape(SHAPES_ACROSS_BATCHES[2]) &&
              is_small_shape(SHAPES_ACROSS_BATCHES[4]));
static_assert(!is_small_shape(SHAPES_ACROSS_BATCHES[6]) && !is_small_shape(SHAPES_ACROSS_BATCHES[8]) &&
              !is_small_shape(SHAPES_ACROSS_BATCHES[10]));

inline std::string shape_name(const BatchShape& shape) {
    return std::to_string(shape.width) + " x " + std::to_string(shape.rows) + ", " +
           std::to_string(shape.bits_per_pixel) + "-bit";
}
