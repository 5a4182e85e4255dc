#include "cell_painter.h"

#include <cstring>

#include "cell_painter_x86.h"
#include "colour_cube.h"

namespace {

// The verdict, 0 or 255, widened to a mask over the red, green and blue
// slots: painting white is one OR, with no branch per pixel.
void paint_cells_plain(std::uint8_t* slots, std::size_t count, const std::uint8_t* verdicts) {
    const std::uint8_t white_bytes[4] = {255, 255, 255, 0};
    std::uint32_t white = 0;
    std::memcpy(&white, white_bytes, sizeof white);
    for (std::size_t i = 0; i < count; ++i, slots += 4) {
        const std::uint32_t mask = white & (0u - (std::uint32_t{verdicts[cell_index_of_slots(slots)]} >> 7));
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, slots, sizeof pixel);
        pixel |= mask;
        std::memcpy(slots, &pixel, sizeof pixel);
    }
}

std::vector<NamedCellPainter> find_cell_painters() {
    std::vector<NamedCellPainter> painters = {{"plain", paint_cells_plain}};
#if COMMON_COLOURS_X86
    if (processor_has_avx2()) painters.push_back({"avx2", paint_cells_avx2});
#endif
    return painters;
}

}  // namespace

const std::vector<NamedCellPainter>& available_cell_painters() {
    static const std::vector<NamedCellPainter> painters = find_cell_painters();
    return painters;
}

CellPainter cell_painter() {
    static const CellPainter fastest = available_cell_painters().back().paint;
    return fastest;
}
