// Painting by the cells of a surveyed cube.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compare/colour_cube.h"
#include "compare/paint.h"
#include "cube_cells.h"
#include "index_batches.h"
#include "test_images.h"

namespace {

constexpr Rgba WHITE{255, 255, 255};

// A cell counts as shared only when it holds CELL_COMMON, so paint_unshared_white whitens both the
// CELL_IN_FIRST pixel and the one whose cell is still as cube_clear left it, while
// paint_shared_white leaves both alone.
TEST(Paint, SharedAndUnsharedPixelsGoToOppositeImages) {
    ColourCube cube;
    cube_clear(cube);
    cube_cell(cube, 10, 10, 10) = CELL_COMMON;
    cube_cell(cube, 100, 100, 100) = CELL_IN_FIRST;

    // Shared (two spellings of one triple), marked but unshared, unseen, white.
    const std::vector<Rgba> pixels = {{10, 10, 10, 1}, {8, 14, 9, 2}, {100, 100, 100, 3}, {0, 50, 0, 4}, {255, 255, 255, 5}};
    // At 32 bits per pixel the fourth slots are stored; numbering them 1 to 5 shows up a slot that
    // painting overwrites or a pixel that moves.
    Bitmap* combined = bitmap_from_bytes(bmp_of(5, 1, pixels, 32));
    // Painting changes a bitmap in place, so the clone must be taken before the first call.
    Bitmap* clear = bitmap_clone(*combined);
    paint_unshared_white(*combined, cube);
    paint_shared_white(*clear, cube);

    EXPECT_EQ(pixels_of(*combined), (std::vector<Rgba>{{10, 10, 10, 1}, {8, 14, 9, 2}, {255, 255, 255, 3},
                                                       {255, 255, 255, 4}, {255, 255, 255, 5}}));
    EXPECT_EQ(pixels_of(*clear), (std::vector<Rgba>{{255, 255, 255, 1}, {255, 255, 255, 2}, {100, 100, 100, 3},
                                                    {0, 50, 0, 4}, {255, 255, 255, 5}}));
    bitmap_free(clear);
    bitmap_free(combined);
}

TEST(Paint, PaintsEveryPixelOfANonSquareImage) {
    ColourCube cube;
    cube_clear(cube);
    std::vector<Rgba> pixels;
    // No cell is marked, so every pixel must turn white. The reds run from 0 to 20 * 12 = 240,
    // which fits a byte and is never 255, so a skipped pixel shows.
    for (int i = 0; i < 3 * 7; ++i) pixels.push_back({static_cast<std::uint8_t>(i * 12), 0, 0});
    Bitmap* image = bitmap_from_bytes(bmp_of(3, 7, pixels));
    paint_unshared_white(*image, cube);
    EXPECT_EQ(pixels_of(*image), std::vector<Rgba>(3 * 7, WHITE));
    bitmap_free(image);
}

TEST(Paint, HoldsToItsDefinitionAcrossBatchesOfPixels) {
    for (const BatchShape& test : SHAPES_ACROSS_BATCHES) {
        const std::string name = shape_name(test);
        // Every pixel has a triple of its own, and every third one is shared.
        std::vector<Rgba> pixels;
        ColourCube cube;
        cube_clear(cube);
        for (std::size_t i = 0; i < std::size_t{test.width} * test.rows; ++i) {
            pixels.push_back(colour_in_triple(i, static_cast<std::uint32_t>(i)));
            cube_cell(cube, pixels.back().red, pixels.back().green, pixels.back().blue) =
                i % 3 == 0 ? CELL_COMMON : CELL_IN_FIRST;
        }

        for (const bool paint_common : {false, true}) {
            // By definition: a pixel turns white, its fourth slot kept, where
            // its cell is or is not shared as asked.
            std::vector<Rgba> expected = pixels;
            for (Rgba& pixel : expected)
                if ((cube_cell(cube, pixel.red, pixel.green, pixel.blue) == CELL_COMMON) == paint_common)
                    pixel = {255, 255, 255, pixel.alpha};
            // A 24-bit image has no room for the fourth slot, so it is expected back as 255
            // whatever the pixel held.
            if (test.bits_per_pixel == 24)
                for (Rgba& pixel : expected) pixel.alpha = 255;

            // Each pass needs a bitmap built anew from pixels, as the one before it was painted
            // over.
            Bitmap* image = bitmap_from_bytes(bmp_of(test.width, test.rows, pixels, test.bits_per_pixel));
            (paint_common ? paint_shared_white : paint_unshared_white)(*image, cube);
            EXPECT_EQ(pixels_of(*image), expected) << name << (paint_common ? ", shared painted" : ", unshared painted");
            bitmap_free(image);
        }
    }
}

}  // namespace
