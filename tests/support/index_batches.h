// Image shapes whose pixels cross batches of cell indices, for the tests
// that hold the survey and painting to their definitions across them.
#pragma once

#include <cstdint>
#include <string>

#include "cell_indexer.h"

struct BatchShape {
    std::uint32_t width;
    std::uint32_t rows;
    std::uint16_t bits_per_pixel;
};

// Rows wider than one and than two batches, and rows narrower than a batch
// whose pixels fill several, at both depths.
inline constexpr std::uint32_t BATCH_PIXELS = static_cast<std::uint32_t>(CELL_INDEX_BATCH);
inline constexpr BatchShape SHAPES_ACROSS_BATCHES[] = {
    {BATCH_PIXELS + 1, 3, 24},     {BATCH_PIXELS + 1, 3, 32},         {2 * BATCH_PIXELS + 3, 3, 24},
    {2 * BATCH_PIXELS + 3, 3, 32}, {BATCH_PIXELS * 2 / 3 + 17, 4, 24}, {BATCH_PIXELS * 2 / 3 + 17, 4, 32}};

inline std::string shape_name(const BatchShape& shape) {
    return std::to_string(shape.width) + " x " + std::to_string(shape.rows) + ", " +
           std::to_string(shape.bits_per_pixel) + "-bit";
}
