#include "paint_loop.h"

#include "cell_index_batches.h"
#include "cell_index_neon.h"
#include "compare/colour_cube.h"
#include "paint_loop_plain.h"
#include "paint_loop_x86.h"
#include "platform/fast_path.h"

void paint_cells_plain(std::uint8_t* slots, std::size_t count, const std::uint8_t* verdicts) {
    for (std::size_t i = 0; i < count; ++i, slots += 4) paint_pixel_by_verdict(slots, verdicts[cell_index_of_slots(slots)]);
}

namespace {

#if COMMON_COLOURS_AARCH64
// The cells a batch at a time from index_cells_neon, then the verdicts.
void paint_cells_neon(std::uint8_t* slots, std::size_t count, const std::uint8_t* verdicts) {
    for_each_cell_in_batches<index_cells_neon>(slots, count, [&](std::size_t i, std::uint32_t cell) {
        paint_pixel_by_verdict(slots + i * 4, verdicts[cell]);
    });
}
#endif

}  // namespace

const std::vector<PaintLoop>& paint_loop_implementations() {
    static const std::vector<PaintLoop> implementations = runnable_implementations<PaintLoop>({
        {{"plain", paint_cells_plain}, true},
#if COMMON_COLOURS_X86
        {{"avx2", paint_cells_avx2}, processor_has_avx2()},
#endif
#if COMMON_COLOURS_AARCH64
        {{"neon", paint_cells_neon}, true},
#endif
    });
    return implementations;
}

const PaintLoop& paint_loop() {
    static const PaintLoop& fastest = fastest_implementation(paint_loop_implementations());
    return fastest;
}
