#include "cell_painter.h"

#include "cell_indexer.h"
#include "cell_indexer_neon.h"
#include "cell_painter_plain.h"
#include "cell_painter_x86.h"
#include "compare/colour_cube.h"
#include "platform/fast_path.h"

void paint_cells_plain(std::uint8_t* slots, std::size_t count, const std::uint8_t* verdicts) {
    for (std::size_t i = 0; i < count; ++i, slots += 4) paint_pixel_by_verdict(slots, verdicts[cell_index_of_slots(slots)]);
}

namespace {

#if COMMON_COLOURS_AARCH64
// The cells a batch at a time from the NEON indexer, then the verdicts.
void paint_cells_neon(std::uint8_t* slots, std::size_t count, const std::uint8_t* verdicts) {
    // Painting pixel i writes only its own four slots, so cells indexed ahead of it stay right.
    for_each_cell_in_batches<index_cells_neon>(slots, count, [&](std::size_t i, std::uint32_t cell) {
        paint_pixel_by_verdict(slots + i * 4, verdicts[cell]);
    });
}
#endif

}  // namespace

const std::vector<NamedCellPainter>& available_cell_painters() {
    static const std::vector<NamedCellPainter> painters = runnable_implementations<NamedCellPainter>({
        {{"plain", paint_cells_plain}, true},
#if COMMON_COLOURS_X86
        {{"avx2", paint_cells_avx2}, processor_has_avx2()},
#endif
#if COMMON_COLOURS_AARCH64
        {{"neon", paint_cells_neon}, true},
#endif
    });
    return painters;
}

CellPainter cell_painter() {
    static const CellPainter fastest = fastest_implementation(available_cell_painters()).paint;
    return fastest;
}
