#include "paint.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "cell_indexer.h"

namespace {

// What a pixel becomes depends on its own cell alone, so the pixels are
// taken in memory order, a batch of cells at a time. Each cell's verdict is
// worked out once, as a mask that sets red, green and blue to 255 and
// leaves the fourth slot as it is.
template <bool paint_common>
void paint_white_where(Bitmap& image, const ColourCube& cube) {
    const std::uint8_t white_bytes[SLOTS_PER_PIXEL] = {255, 255, 255, 0};
    std::uint32_t white = 0;
    std::memcpy(&white, white_bytes, sizeof white);

    std::uint32_t paint_mask[CUBE_CELLS];
    for (std::size_t cell = 0; cell < CUBE_CELLS; ++cell)
        paint_mask[cell] = (cube.cells[cell] == CELL_COMMON) == paint_common ? white : 0;

    const CellIndexer index_cells = cell_indexer();
    const std::size_t pixels = std::size_t{bitmap_width(image)} * bitmap_height(image);
    std::uint32_t cells[CELL_INDEX_BATCH];
    for (std::size_t first = 0; first < pixels; first += CELL_INDEX_BATCH) {
        const std::size_t count = std::min(CELL_INDEX_BATCH, pixels - first);
        std::uint8_t* slots = image.pixels + first * SLOTS_PER_PIXEL;
        index_cells(slots, count, cells);
        for (std::size_t i = 0; i < count; ++i, slots += SLOTS_PER_PIXEL) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, slots, sizeof pixel);
            pixel |= paint_mask[cells[i]];
            std::memcpy(slots, &pixel, sizeof pixel);
        }
    }
}

}  // namespace

void paint_unshared_white(Bitmap& image, const ColourCube& cube) { paint_white_where<false>(image, cube); }

void paint_shared_white(Bitmap& image, const ColourCube& cube) { paint_white_where<true>(image, cube); }
