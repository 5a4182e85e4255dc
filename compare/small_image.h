// Images too small to pay for a table of the cube's cells.
#pragma once

#include <cstddef>

#include "compare/colour_cube.h"

// The surveys and painting make a table of every cell before the pixels
// stream past, and walk it after, which pays when the pixels outnumber the
// cells. An image of fewer pixels than a quarter of the cells is surveyed
// and painted on the cube itself, pixel by pixel, in the order the
// definition gives: the tables' making, and their pages faulted in, would
// cost more than all its pixels.
inline constexpr std::size_t SMALL_IMAGE_PIXELS = CUBE_CELLS / 4;

inline bool is_small_image(std::size_t pixels) { return pixels < SMALL_IMAGE_PIXELS; }
