// The colour cube: which coarse colours the first image has, and which of
// them the second image shares.
#pragma once

#include <cstddef>
#include <cstdint>

// A channel value v lies in level (v + 1) >> 3: 33 levels, 0 to 6, 7 to 14,
// ... 247 to 254, and 255 alone, so pure white has a level triple of its own.
inline constexpr std::size_t LEVEL_COUNT = 33;

constexpr std::size_t quantize_level(std::uint8_t value) { return (std::size_t{value} + 1) >> 3; }

inline constexpr std::int32_t CELL_UNSEEN = 0;    // not in the first image
inline constexpr std::int32_t CELL_IN_FIRST = 1;  // in the first image, not yet met in the second
inline constexpr std::int32_t CELL_COMMON = 2;    // in both; its Found line is out

// One cell per level triple, indexed by red, green and blue level. Small
// enough (140 KiB) for its owner to hold it directly, never on the heap.
struct ColourCube {
    std::int32_t cells[LEVEL_COUNT][LEVEL_COUNT][LEVEL_COUNT];
};

inline void cube_clear(ColourCube& cube) {
    for (auto& plane : cube.cells)
        for (auto& line : plane)
            for (auto& cell : line) cell = CELL_UNSEEN;
}

inline std::int32_t& cube_cell(ColourCube& cube, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return cube.cells[quantize_level(red)][quantize_level(green)][quantize_level(blue)];
}

inline std::int32_t cube_cell(const ColourCube& cube, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return cube.cells[quantize_level(red)][quantize_level(green)][quantize_level(blue)];
}
