#include "compare/paint.h"

#include <cstdint>

#include "paint_loop.h"
#include "paint_loop_plain.h"
#include "small_image.h"

namespace {

// What a pixel becomes depends on its own cell alone, so the pixels are
// taken in memory order, all in one pass. Each cell's verdict is worked out
// once, a byte per cell: the table is a quarter of the cube and stays in
// the nearest caches while the pixels stream past.
template <bool paint_common>
void paint_white_where(Bitmap& image, const ColourCube& cube) {
    const std::size_t count = std::size_t{bitmap_width(image)} * bitmap_height(image);
    if (is_small_image(count)) {
        // The verdict as a number, not a choice: which pixels turn white
        // follows no pattern a branch could predict.
        std::uint8_t* const end = image.pixels + count * SLOTS_PER_PIXEL;
        for (std::uint8_t* slots = image.pixels; slots != end; slots += SLOTS_PER_PIXEL) {
            const auto paints = static_cast<std::uint8_t>((cube.cells[cell_index_of_slots(slots)] == CELL_COMMON) == paint_common);
            paint_pixel_by_verdict(slots, static_cast<std::uint8_t>(paints * 255));
        }
        return;
    }
    std::uint8_t verdicts[CUBE_CELLS];
    for (std::size_t cell = 0; cell < CUBE_CELLS; ++cell)
        verdicts[cell] = (cube.cells[cell] == CELL_COMMON) == paint_common ? 255 : 0;

    paint_loop().paint(image.pixels, count, verdicts);
}

}  // namespace

void paint_unshared_white(Bitmap& image, const ColourCube& cube) { paint_white_where<false>(image, cube); }

void paint_shared_white(Bitmap& image, const ColourCube& cube) { paint_white_where<true>(image, cube); }
