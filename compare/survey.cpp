#include "compare/survey.h"

#include <algorithm>
#include <cstddef>

#include "small_image.h"
#include "survey_loops.h"

namespace {

// Where the second image first meets a cell, in column order.
struct Meeting {
    std::uint32_t x;
    std::uint32_t y;
    std::size_t cell;
};

constexpr std::uint32_t NOT_MET = UINT32_MAX;

// As the definition goes, column by column: a small image lies in the
// caches whatever the order.
void survey_small_second_image(const Bitmap& image, ColourCube& cube, std::vector<FoundColour>& found) {
    const std::uint32_t width = bitmap_width(image);
    const std::uint32_t height = bitmap_height(image);
    for (std::uint32_t x = 0; x < width; ++x)
        for (std::uint32_t y = 0; y < height; ++y) {
            FoundColour colour{};
            bitmap_get_pixel(image, x, y, colour.red, colour.green, colour.blue);
            std::int32_t& cell = cube.cells[cell_index(colour.red, colour.green, colour.blue)];
            if (cell == CELL_IN_FIRST) {
                cell = CELL_COMMON;
                found.push_back(colour);
            }
        }
}

}  // namespace

// Which cells are marked does not depend on the order of the visits, so the
// pixels are taken in memory order, in one pass. The marks go first to a
// byte per cell, a quarter of the cube, which stays in the nearest caches
// while the pixels stream past.
void survey_first_image(const Bitmap& image, ColourCube& cube) {
    const std::size_t count = std::size_t{bitmap_width(image)} * bitmap_height(image);
    if (is_small_image(count)) {
        for (std::size_t pixel = 0; pixel < count; ++pixel)
            cube.cells[cell_index_of_slots(image.pixels + pixel * SLOTS_PER_PIXEL)] = CELL_IN_FIRST;
        return;
    }
    std::uint8_t marked[CUBE_CELLS] = {};
    survey_loops().mark(image.pixels, count, marked);
    for (std::size_t cell = 0; cell < CUBE_CELLS; ++cell)
        if (marked[cell] != 0) cube.cells[cell] = CELL_IN_FIRST;
}

// The Found colours must come in column order, but walking down a column
// strides through memory a whole row at a time. The scan goes row by row
// instead and keeps, for every cell the first image marked, the pixel with
// the least column (and, as rows come in order, the least row of that
// column) that has it; sorting those by column and row gives back the
// column order. Cells the first image did not mark start at column 0, which
// no pixel undercuts, so the hot loop has one rarely true test per pixel.
void survey_second_image(const Bitmap& image, ColourCube& cube, std::vector<FoundColour>& found) {
    const std::uint32_t width = bitmap_width(image);
    const std::uint32_t height = bitmap_height(image);
    if (width == 0 || height == 0) return;
    if (is_small_image(std::size_t{width} * height)) {
        survey_small_second_image(image, cube, found);
        return;
    }

    std::uint32_t earliest_x[CUBE_CELLS];
    std::uint32_t earliest_y[CUBE_CELLS];
    for (std::size_t cell = 0; cell < CUBE_CELLS; ++cell) earliest_x[cell] = cube.cells[cell] == CELL_IN_FIRST ? NOT_MET : 0;

    const EarliestMeeter meet = survey_loops().meet;
    const std::uint8_t* row = image.pixels;
    for (std::uint32_t y = 0; y < height; ++y, row += std::size_t{width} * SLOTS_PER_PIXEL)
        meet(row, width, y, earliest_x, earliest_y);

    std::vector<Meeting> meetings;
    for (std::size_t cell = 0; cell < CUBE_CELLS; ++cell)
        if (earliest_x[cell] != NOT_MET && cube.cells[cell] == CELL_IN_FIRST)
            meetings.push_back({earliest_x[cell], earliest_y[cell], cell});
    std::sort(meetings.begin(), meetings.end(),
              [](const Meeting& a, const Meeting& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });

    found.reserve(found.size() + meetings.size());
    for (const Meeting& meeting : meetings) {
        FoundColour colour{};
        bitmap_get_pixel(image, meeting.x, meeting.y, colour.red, colour.green, colour.blue);
        cube.cells[meeting.cell] = CELL_COMMON;
        found.push_back(colour);
    }
}
