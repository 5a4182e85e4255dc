#include "survey_loops.h"

#include "cell_index_batches.h"
#include "cell_index_neon.h"
#include "compare/colour_cube.h"
#include "platform/fast_path.h"
#include "survey_loops_plain.h"
#include "survey_loops_x86.h"

void mark_cells_plain(const std::uint8_t* slots, std::size_t count, std::uint8_t* marked) {
    for (std::size_t i = 0; i < count; ++i, slots += 4) marked[cell_index_of_slots(slots)] = 1;
}

void meet_cells_plain(const std::uint8_t* row, std::uint32_t width, std::uint32_t y, std::uint32_t* earliest_x,
                      std::uint32_t* earliest_y) {
    for (std::uint32_t x = 0; x < width; ++x, row += 4) meet_cell(x, y, cell_index_of_slots(row), earliest_x, earliest_y);
}

namespace {

#if COMMON_COLOURS_AARCH64
// The cells a batch at a time from index_cells_neon, then the tables.
void mark_cells_neon(const std::uint8_t* slots, std::size_t count, std::uint8_t* marked) {
    for_each_cell_in_batches<index_cells_neon>(slots, count, [&](std::size_t, std::uint32_t cell) { marked[cell] = 1; });
}

void meet_cells_neon(const std::uint8_t* row, std::uint32_t width, std::uint32_t y, std::uint32_t* earliest_x,
                     std::uint32_t* earliest_y) {
    for_each_cell_in_batches<index_cells_neon>(row, width, [&](std::size_t x, std::uint32_t cell) {
        meet_cell(static_cast<std::uint32_t>(x), y, cell, earliest_x, earliest_y);
    });
}
#endif

}  // namespace

const std::vector<SurveyLoops>& survey_loop_implementations() {
    static const std::vector<SurveyLoops> loops = runnable_implementations<SurveyLoops>({
        {{"plain", mark_cells_plain, meet_cells_plain}, true},
#if COMMON_COLOURS_X86
        {{"avx2", mark_cells_avx2, meet_cells_avx2}, processor_has_avx2()},
#endif
#if COMMON_COLOURS_AARCH64
        {{"neon", mark_cells_neon, meet_cells_neon}, true},
#endif
    });
    return loops;
}

const SurveyLoops& survey_loops() {
    static const SurveyLoops& fastest = fastest_implementation(survey_loop_implementations());
    return fastest;
}
