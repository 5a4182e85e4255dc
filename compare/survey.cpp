#include "survey.h"

void survey_first_image(const Bitmap& image, ColourCube& cube) {
    const std::uint32_t width = bitmap_width(image);
    const std::uint32_t height = bitmap_height(image);
    if (width == 0 || height == 0) return;  // a huge width of empty columns costs nothing
    for (std::uint32_t x = 0; x < width; ++x)
        for (std::uint32_t y = 0; y < height; ++y) {
            std::uint8_t red = 0, green = 0, blue = 0;
            bitmap_get_pixel(image, x, y, red, green, blue);
            cube_cell(cube, red, green, blue) = CELL_IN_FIRST;
        }
}

void survey_second_image(const Bitmap& image, ColourCube& cube, std::vector<FoundColour>& found) {
    const std::uint32_t width = bitmap_width(image);
    const std::uint32_t height = bitmap_height(image);
    if (width == 0 || height == 0) return;  // a huge width of empty columns costs nothing
    for (std::uint32_t x = 0; x < width; ++x)
        for (std::uint32_t y = 0; y < height; ++y) {
            std::uint8_t red = 0, green = 0, blue = 0;
            bitmap_get_pixel(image, x, y, red, green, blue);
            std::int32_t& cell = cube_cell(cube, red, green, blue);
            if (cell == CELL_IN_FIRST) {
                cell = CELL_COMMON;
                found.push_back({red, green, blue});
            }
        }
}
