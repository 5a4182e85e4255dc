#include "paint.h"

#include <algorithm>
#include <cstdint>

#include "cell_indexer.h"
#include "cell_painter.h"

namespace {

// What a pixel becomes depends on its own cell alone, so the pixels are
// taken in memory order, a batch of cells at a time. Each cell's verdict is
// worked out once, a byte per cell: the table is a quarter of the cube and
// stays in the nearest caches while the pixels stream past.
template <bool paint_common>
void paint_white_where(Bitmap& image, const ColourCube& cube) {
    std::uint8_t verdicts[CUBE_CELLS];
    for (std::size_t cell = 0; cell < CUBE_CELLS; ++cell)
        verdicts[cell] = (cube.cells[cell] == CELL_COMMON) == paint_common ? 255 : 0;

    const CellIndexer index_cells = cell_indexer();
    const CellPainter paint_cells = cell_painter();
    const std::size_t pixels = std::size_t{bitmap_width(image)} * bitmap_height(image);
    std::uint32_t cells[CELL_INDEX_BATCH];
    for (std::size_t first = 0; first < pixels; first += CELL_INDEX_BATCH) {
        const std::size_t count = std::min(CELL_INDEX_BATCH, pixels - first);
        std::uint8_t* slots = image.pixels + first * SLOTS_PER_PIXEL;
        index_cells(slots, count, cells);
        paint_cells(slots, cells, count, verdicts);
    }
}

}  // namespace

void paint_unshared_white(Bitmap& image, const ColourCube& cube) { paint_white_where<false>(image, cube); }

void paint_shared_white(Bitmap& image, const ColourCube& cube) { paint_white_where<true>(image, cube); }
