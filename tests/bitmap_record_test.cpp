// The Bitmap record: pixel access and deep copies.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bitmap/bitmap.h"
#include "test_images.h"

namespace {

// Checks the in-memory Bitmap record on images built from six pixels whose channel values all
// differ, so that a swapped channel, row or column shows. Each test takes its Bitmap from
// bitmap_from_bytes or bitmap_clone, works on it through the accessors or the raw pixels array,
// and hands every one it got to bitmap_free itself.
const std::vector<Rgba> SIX_PIXELS = {{1, 2, 3, 10}, {4, 5, 6, 20}, {7, 8, 9, 30},
                                      {11, 12, 13, 40}, {14, 15, 16, 50}, {17, 18, 19, 60}};

TEST(BitmapRecord, SetPixelStoresTheChannelsAndKeepsTheFourthSlot) {
    Bitmap* image = bitmap_from_bytes(bmp_of(3, 2, SIX_PIXELS, 32));
    bitmap_set_pixel(*image, 2, 1, 200, 201, 202);

    std::uint8_t red = 0, green = 0, blue = 0;
    bitmap_get_pixel(*image, 2, 1, red, green, blue);
    EXPECT_EQ(red, 200);
    EXPECT_EQ(green, 201);
    EXPECT_EQ(blue, 202);
    // Pixel (2, 1) has index 1 * 3 + 2 = 5, so its fourth byte is at 5 * 4 + 3 = 23 and holds the
    // last entry's 60.
    EXPECT_EQ(image->pixels[(1 * 3 + 2) * 4 + 3], 60) << "the fourth byte of the pixel must stay";
    bitmap_free(image);
}

TEST(BitmapRecord, PixelsLieRowAfterRowFourBytesApart) {
    Bitmap* image = bitmap_from_bytes(bmp_of(3, 2, SIX_PIXELS, 32));
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 3; ++x) {
            const Rgba& expected = SIX_PIXELS[y * 3 + x];
            const std::uint8_t* slot = image->pixels + (y * 3 + x) * 4;
            EXPECT_EQ((Rgba{slot[0], slot[1], slot[2], slot[3]}), expected) << "x " << x << " y " << y;
        }
    bitmap_free(image);
}

TEST(BitmapRecord, CloneAndSourceChangeIndependently) {
    Bitmap* source = bitmap_from_bytes(bmp_of(3, 2, SIX_PIXELS, 24));
    bitmap_set_pixel(*source, 0, 0, 99, 98, 97);
    Bitmap* clone = bitmap_clone(*source);
    EXPECT_EQ(pixels_of(*clone), pixels_of(*source)) << "a clone carries the source's changed pixels";

    // One write on each side, to different pixels: a shared pixel array would show either of them
    // in the other image.
    bitmap_set_pixel(*clone, 1, 0, 0, 0, 0);
    bitmap_set_pixel(*source, 2, 1, 255, 255, 255);
    std::uint8_t red = 0, green = 0, blue = 0;
    bitmap_get_pixel(*source, 1, 0, red, green, blue);
    EXPECT_EQ((Rgba{red, green, blue}), (Rgba{4, 5, 6}));
    bitmap_get_pixel(*clone, 2, 1, red, green, blue);
    EXPECT_EQ((Rgba{red, green, blue}), (Rgba{17, 18, 19}));

    EXPECT_EQ(bitmap_width(*clone), 3u);
    EXPECT_EQ(bitmap_height(*clone), 2u);
    EXPECT_EQ(bitmap_depth(*clone), 24u);
    // Two blocks of equal content, since each bitmap is freed on its own.
    EXPECT_NE(clone->file_bytes, source->file_bytes);
    EXPECT_EQ(std::memcmp(clone->file_bytes, source->file_bytes, source->file_size), 0);
    bitmap_free(clone);
    bitmap_free(source);
}

TEST(BitmapRecord, CloneOfAnEmptyImageCopiesTheWholeFile) {
    BmpLayout layout = bmp_layout(0, 5);
    // With width 0 these bytes follow the headers directly, so a copy sized from the pixels would
    // lose them.
    layout.trailing = {1, 2, 3};
    const std::vector<std::uint8_t> bytes = make_bmp(layout, {});
    Bitmap* source = bitmap_from_bytes(bytes);
    Bitmap* clone = bitmap_clone(*source);
    EXPECT_EQ(clone->file_size, bytes.size());
    EXPECT_EQ(std::vector<std::uint8_t>(clone->file_bytes, clone->file_bytes + clone->file_size), bytes);
    EXPECT_EQ(bitmap_width(*clone), 0u);
    EXPECT_EQ(bitmap_height(*clone), 5u);
    bitmap_free(clone);
    bitmap_free(source);
}

}  // namespace
