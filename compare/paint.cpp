#include "paint.h"

#include <cstdint>

namespace {

constexpr std::uint8_t WHITE = 255;

// Whether a pixel turns white depends on its own cell alone, so the order
// of the visits does not matter to the image.
template <bool paint_common>
void paint_white_where(Bitmap& image, const ColourCube& cube) {
    const std::uint32_t width = bitmap_width(image);
    const std::uint32_t height = bitmap_height(image);
    if (width == 0 || height == 0) return;  // a huge width of empty columns costs nothing
    for (std::uint32_t x = 0; x < width; ++x)
        for (std::uint32_t y = 0; y < height; ++y) {
            std::uint8_t red = 0, green = 0, blue = 0;
            bitmap_get_pixel(image, x, y, red, green, blue);
            if ((cube_cell(cube, red, green, blue) == CELL_COMMON) == paint_common)
                bitmap_set_pixel(image, x, y, WHITE, WHITE, WHITE);
        }
}

}  // namespace

void paint_unshared_white(Bitmap& image, const ColourCube& cube) { paint_white_where<false>(image, cube); }

void paint_shared_white(Bitmap& image, const ColourCube& cube) { paint_white_where<true>(image, cube); }
