// Levels, the colour survey and its Found colours.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "compare/colour_cube.h"
#include "compare/survey.h"
#include "cube_cells.h"
#include "index_batches.h"
#include "test_images.h"

// Tests the colour survey, which records the level triples of one image in a ColourCube and then
// lists the colours of a second image that fall in the same triples. Small images with
// hand-written answers come first, then larger ones whose answer is worked out again by a plain
// column-by-column search. Both kinds go through the survey helper, which clears the cube, surveys
// the first image and then the second, in that order. The stream operator makes gtest print a
// mismatched colour as numbers; the int casts keep its channels from being printed as characters.
std::ostream& operator<<(std::ostream& out, const FoundColour& colour) {
    return out << "Found " << int{colour.red} << ' ' << int{colour.green} << ' ' << int{colour.blue};
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// The expected levels follow (value + 1) / 8, rounded down: 6 gives 7 / 8 = 0, 7 gives 8 / 8 = 1,
// and 255 gives 256 / 8 = 32, a level it has to itself.
TEST(QuantizeLevel, HasThirtyThreeLevelsWithNarrowOuterOnes) {
    const struct {
        int value;
        std::size_t level;
    } cases[] = {{0, 0}, {6, 0}, {7, 1}, {14, 1}, {15, 2}, {22, 2}, {23, 3}, {246, 30}, {247, 31}, {254, 31}, {255, 32}};
    for (const auto& test : cases) EXPECT_EQ(quantize_level(static_cast<std::uint8_t>(test.value)), test.level) << test.value;

    std::vector<int> values_per_level(LEVEL_COUNT, 0);
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
    // end.
    for (int value = 0; value <= 255; ++value) ++values_per_level[quantize_level(static_cast<std::uint8_t>(value))];
    EXPECT_EQ(values_per_level.front(), 7);
    EXPECT_EQ(values_per_level.back(), 1);
    // 7 + 31 * 8 + 1 = 256, so the three checks together account for every channel value.
    for (std::size_t level = 1; level < LEVEL_COUNT - 1; ++level) EXPECT_EQ(values_per_level[level], 8) << level;
}

// The cube is left as the second survey made it, so a caller can inspect its cells afterwards. It
// is cleared here first, so it may come in with any content. The first bitmap is freed before the
// second is made: the cube alone carries what the second pass needs.
std::vector<FoundColour> survey(const Bytes& first, const Bytes& second, ColourCube& cube) {
    cube_clear(cube);
    std::vector<FoundColour> found;
    Bitmap* image = bitmap_from_bytes(first);
    survey_first_image(*image, cube);
    bitmap_free(image);
    image = bitmap_from_bytes(second);
    survey_second_image(*image, cube, found);
    bitmap_free(image);
    return found;
}

std::vector<FoundColour> survey(const Bytes& first, const Bytes& second) {
    ColourCube cube;
    return survey(first, second, cube);
}

// Four colours in four different level triples; row 0 is the first stored.
const std::vector<Rgba> FOUR = {{10, 0, 0}, {0, 10, 0}, {0, 0, 10}, {10, 10, 10}};

struct SurveyCase {
    const char* name;
    Bytes first;
    Bytes second;
    std::vector<FoundColour> found;
};

// In the repeated image, (10,0,0), (11,1,1), (12,2,2) and (13,3,3) share triple (1,0,0), so only
// the first is found. Column 1 then gives (0,0,10) from its second row before column 2 gives
// (0,10,0); a walk along the rows would swap those two.
TEST(ColourSurvey, FindsEachSharedLevelTripleOnceInColumnOrder) {
    const Bytes two_by_two = bmp_of(2, 2, FOUR);
    const Bytes repeated = bmp_of(3, 2, {{10, 0, 0}, {11, 1, 1}, {0, 10, 0}, {12, 2, 2}, {0, 0, 10}, {13, 3, 3}});
    const SurveyCase cases[] = {
        {"same image twice: first pixel of each triple, down the columns", repeated, repeated,
         {{10, 0, 0}, {0, 0, 10}, {0, 10, 0}}},
        {"2 x 2: (0,0) (0,1) (1,0) (1,1)", two_by_two, two_by_two,
         {{10, 0, 0}, {0, 0, 10}, {0, 10, 0}, {10, 10, 10}}},
        {"no triple in common", bmp_filled(2, 2, {0, 0, 0}), bmp_filled(2, 2, {100, 100, 100}), {}},
        {"0 and 6 share level 0", bmp_filled(3, 3, {0, 0, 0}), bmp_filled(2, 2, {6, 6, 6}), {{6, 6, 6}}},
        {"7 lies in level 1", bmp_filled(3, 3, {0, 0, 0}), bmp_filled(2, 2, {7, 7, 7}), {}},
        {"254 and 255 lie apart", bmp_filled(1, 1, {254, 254, 254}), bmp_filled(1, 1, {255, 255, 255}), {}},
        {"pure white in both", bmp_filled(2, 1, {255, 255, 255}), bmp_filled(1, 2, {255, 255, 255}), {{255, 255, 255}}},
        {"values of the second image's first pixel", bmp_filled(1, 1, {10, 10, 10}),
         bmp_of(1, 2, {{8, 8, 8}, {14, 14, 14}}), {{8, 8, 8}}},
        {"one channel off by a level", bmp_filled(1, 1, {100, 100, 100}), bmp_filled(1, 1, {100, 100, 107}), {}},
        {"first image without columns", bmp_filled(0, 4, {0, 0, 0}), bmp_filled(2, 2, {0, 0, 0}), {}},
        {"first image without rows", bmp_filled(4, 0, {0, 0, 0}), bmp_filled(2, 2, {0, 0, 0}), {}},
        {"second image without columns", bmp_filled(2, 2, {0, 0, 0}), bmp_filled(0, 3, {0, 0, 0}), {}},
        {"32-bit second image, alpha plays no part", bmp_filled(1, 1, {50, 60, 70}),
         bmp_of(2, 1, {{50, 60, 70, 0}, {51, 61, 71, 9}}, 32), {{50, 60, 70}}},
    };
    for (const SurveyCase& test : cases) EXPECT_EQ(survey(test.first, test.second), test.found) << test.name;
}

TEST(ColourSurvey, LeavesUnsharedTriplesAsTheFirstImageMarkedThem) {
    ColourCube cube;
    survey(bmp_of(2, 1, {{0, 0, 0}, {100, 0, 0}}), bmp_of(2, 1, {{0, 0, 0}, {0, 0, 200}}), cube);
    EXPECT_EQ(cube_cell(cube, 0, 0, 0), CELL_COMMON);
    EXPECT_EQ(cube_cell(cube, 100, 0, 0), CELL_IN_FIRST);
    // A triple met only in the second image leaves no mark.
    EXPECT_EQ(cube_cell(cube, 0, 0, 200), CELL_UNSEEN);
    int marked = 0;
    for (std::int32_t cell : cube.cells) marked += cell != CELL_UNSEEN;
    EXPECT_EQ(marked, 2);
}

TEST(ColourSurvey, HoldsToItsDefinitionAcrossBatchesOfPixels) {
    for (const BatchShape& test : SHAPES_ACROSS_BATCHES) {
        const std::string name = shape_name(test);
        const std::size_t count = std::size_t{test.width} * test.rows;
        // Every pixel of the first image has a triple of its own. The second
        // repeats its columns from 1100 on, in other shades, so that only the
        // first column of a triple may give its Found line.
        std::vector<Rgba> first, second;
        // Pixel i gets triple number i, counted along the rows.
        for (std::size_t i = 0; i < count; ++i) first.push_back(colour_in_triple(i, static_cast<std::uint32_t>(i)));
        // With 2 rows, column 1101 gets triples 1 * 2 + y, the same 2 and 3 as column 1. No number
        // reaches count, so every triple here also occurs in the first image.
        for (std::uint32_t y = 0; y < test.rows; ++y)
            for (std::uint32_t x = 0; x < test.width; ++x)
                second.push_back(colour_in_triple(x % 1100 * test.rows + y, x + y));

        // By definition: the first pixel of each shared triple, column by column.
        std::vector<bool> in_first(CUBE_CELLS), met(CUBE_CELLS);
        for (const Rgba& pixel : first) in_first[cell_index(pixel.red, pixel.green, pixel.blue)] = true;
        std::vector<FoundColour> expected;
        for (std::uint32_t x = 0; x < test.width; ++x)
            for (std::uint32_t y = 0; y < test.rows; ++y) {
                // Pixels are stored row by row, though this search goes down the columns.
                const Rgba& pixel = second[std::size_t{y} * test.width + x];
                const std::size_t cell = cell_index(pixel.red, pixel.green, pixel.blue);
                if (in_first[cell] && !met[cell]) expected.push_back({pixel.red, pixel.green, pixel.blue});
                met[cell] = true;
            }

        ColourCube cube;
        const std::vector<FoundColour> found =
            survey(bmp_of(test.width, test.rows, first, test.bits_per_pixel),
                   bmp_of(test.width, test.rows, second, test.bits_per_pixel), cube);
        EXPECT_EQ(found, expected) << name;
        // Counted rather than checked one by one, so a failure gives one line per shape instead of
        // one per pixel. A cell may be CELL_IN_FIRST or CELL_COMMON by now, but the second survey
        // must not have unmarked it.
        std::size_t unmarked = 0;
        for (const Rgba& pixel : first) unmarked += cube_cell(cube, pixel.red, pixel.green, pixel.blue) == CELL_UNSEEN;
        EXPECT_EQ(unmarked, 0u) << name;
    }
}

}  // namespace
