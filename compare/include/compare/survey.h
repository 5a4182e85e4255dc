// The colour survey: marking the level triples of the first image, then
// finding those of the second image that the first has.
#pragma once

#include <cstdint>
#include <vector>

#include "bitmap/bitmap.h"
#include "compare/colour_cube.h"

struct FoundColour {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;

    friend bool operator==(const FoundColour&, const FoundColour&) = default;
};

// Marks the cell of every pixel of image CELL_IN_FIRST.
void survey_first_image(const Bitmap& image, ColourCube& cube);

// Visits image column by column (x outer, y inner). Each pixel whose cell is
// CELL_IN_FIRST turns it CELL_COMMON and is appended to found, so found
// holds one colour per shared level triple: that of the first pixel, in this
// order, that has it.
void survey_second_image(const Bitmap& image, ColourCube& cube, std::vector<FoundColour>& found);
