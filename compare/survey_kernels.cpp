#include "survey_kernels.h"

#include "colour_cube.h"
#include "survey_kernels_x86.h"

namespace {

void mark_cells_plain(const std::uint8_t* slots, std::size_t count, std::uint8_t* marked) {
    for (std::size_t i = 0; i < count; ++i, slots += 4) marked[cell_index_of_slots(slots)] = 1;
}

void meet_cells_plain(const std::uint8_t* row, std::uint32_t width, std::uint32_t y, std::uint32_t* earliest_x,
                      std::uint32_t* earliest_y) {
    for (std::uint32_t x = 0; x < width; ++x, row += 4) {
        const std::size_t cell = cell_index_of_slots(row);
        if (x < earliest_x[cell]) [[unlikely]] {
            earliest_x[cell] = x;
            earliest_y[cell] = y;
        }
    }
}

std::vector<SurveyKernels> find_survey_kernels() {
    std::vector<SurveyKernels> kernels = {{"plain", mark_cells_plain, meet_cells_plain}};
#if COMMON_COLOURS_X86
    if (processor_has_avx2()) kernels.push_back({"avx2", mark_cells_avx2, meet_cells_avx2});
#endif
    return kernels;
}

}  // namespace

const std::vector<SurveyKernels>& available_survey_kernels() {
    static const std::vector<SurveyKernels> kernels = find_survey_kernels();
    return kernels;
}

const SurveyKernels& survey_kernels() {
    static const SurveyKernels& fastest = available_survey_kernels().back();
    return fastest;
}
