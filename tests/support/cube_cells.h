// A cube's cell by the colour that lies in it, for tests that set up or
// read a cube colour by colour.
#pragma once

#include <cstdint>

#include "compare/colour_cube.h"

inline std::int32_t& cube_cell(ColourCube& cube, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return cube.cells[cell_index(red, green, blue)];
}

inline std::int32_t cube_cell(const ColourCube& cube, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return cube.cells[cell_index(red, green, blue)];
}
