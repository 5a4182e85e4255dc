// The colour cube: which coarse colours the first image has, and which of
// them the second image shares.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// A channel value v lies in level (v + 1) >> 3: 33 levels, 0 to 6, 7 to 14,
// ... 247 to 254, and 255 alone, so pure white has a level triple of its own.
inline constexpr std::size_t LEVEL_COUNT = 33;
inline constexpr std::size_t CUBE_CELLS = LEVEL_COUNT * LEVEL_COUNT * LEVEL_COUNT;

constexpr std::size_t quantize_level(std::uint8_t value) { return (std::size_t{value} + 1) >> 3; }

inline constexpr std::int32_t CELL_UNSEEN = 0;    // not in the first image
inline constexpr std::int32_t CELL_IN_FIRST = 1;  // in the first image, not yet met in the second
inline constexpr std::int32_t CELL_COMMON = 2;    // in both; its Found line is out

// One cell per level triple, indexed by red level, then green level, then
// blue level: cell (r, g, b) is cells[(r * 33 + g) * 33 + b]. Small enough
// (140 KiB) for its owner to hold it directly, never on the heap.
struct ColourCube {
    std::int32_t cells[CUBE_CELLS];
};

// What each channel value adds to the index of its pixel's cell, so that
// finding a cell takes three table reads and two additions.
struct CellIndexSteps {
    std::uint16_t red[256];
    std::uint16_t green[256];
    std::uint16_t blue[256];
};

constexpr CellIndexSteps make_cell_index_steps() {
    CellIndexSteps steps{};
    for (std::size_t value = 0; value < 256; ++value) {
        const std::size_t level = quantize_level(static_cast<std::uint8_t>(value));
        steps.red[value] = static_cast<std::uint16_t>(level * LEVEL_COUNT * LEVEL_COUNT);
        steps.green[value] = static_cast<std::uint16_t>(level * LEVEL_COUNT);
        steps.blue[value] = static_cast<std::uint16_t>(level);
    }
    return steps;
}

inline constexpr CellIndexSteps CELL_INDEX_STEPS = make_cell_index_steps();

inline std::size_t cell_index(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return std::size_t{CELL_INDEX_STEPS.red[red]} + CELL_INDEX_STEPS.green[green] + CELL_INDEX_STEPS.blue[blue];
}

// The cell of the pixel whose four slots start at slots.
inline std::size_t cell_index_of_slots(const std::uint8_t* slots) { return cell_index(slots[0], slots[1], slots[2]); }

inline void cube_clear(ColourCube& cube) {
    for (std::int32_t& cell : cube.cells) cell = CELL_UNSEEN;
}
