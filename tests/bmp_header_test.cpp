// The limits a file must meet before anything is spent on its pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bmp_header.h"
#include "test_images.h"

namespace {

using Bytes = std::vector<std::uint8_t>;


Bytes truncated(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// A 3 x 2 24-bit image: rows of 12 bytes, 9 of them pixels, after 54 bytes.
Bytes small_image() { return bmp_filled(3, 2, {10, 20, 30}); }

struct HeaderCase {
    const char* name;
    Bytes bytes;
    const char* rejection;  // null: accepted
};

std::vector<HeaderCase> header_cases() {
    const Bytes image = small_image();  // 54 + 12 + 12 = 78 bytes
    BmpLayout core_layout = bmp_layout(3, 2);
    core_layout.info_header_size = 12;
    const Bytes core = make_bmp(core_layout, std::vector<Rgba>(6, Rgba{1, 2, 3}));  // 26 + 12 + 12 bytes
    return {
        {"accepted", image, nullptr},
        {"empty file", {}, "Invalid file type"},
        {"one byte", {'B'}, "Invalid file type"},
        {"lower-case signature", with_field(image, 0, 'b' | 'm' << 8, 2), "Invalid file type"},
        {"other signature, bad depth", with_field(with_field(image, 0, 'P' | '6' << 8, 2), 28, 8, 2), "Invalid file type"},
        {"signature alone", truncated(image, 2), "Truncated file"},
        {"29 bytes", truncated(image, 29), "Truncated file"},
        {"29 bytes, bad depth", with_field(truncated(image, 29), 28, 0, 1), "Truncated file"},
        {"depth 8", with_field(image, 28, 8, 2), "Invalid file depth"},
        {"depth 16", with_field(image, 28, 16, 2), "Invalid file depth"},
        {"depth 280, 24 in its low byte", with_field(image, 28, 24 + 256, 2), "Invalid file depth"},
        {"width with the top bit", with_field(image, 18, 0x80000000u), "Invalid image size"},
        {"negative width", with_field(image, 18, 0xFFFFFFFFu), "Invalid image size"},
        {"height 0x80000000", with_field(image, 22, 0x80000000u), "Invalid image size"},
        {"top-down, 2 rows", with_field(image, 22, 0u - 2u), nullptr},
        {"last row without padding", truncated(image, 54 + 12 + 9), nullptr},
        {"last pixel byte missing", truncated(image, 54 + 12 + 8), "Truncated file"},
        {"one row too many", with_field(image, 22, 3), "Truncated file"},
        {"top-down, one row too many", with_field(image, 22, 0u - 3u), "Truncated file"},
        {"pixel array starts 4 bytes late", with_field(image, 10, 58), "Truncated file"},
        {"pixel array starts 3 bytes late, into the last padding", with_field(image, 10, 57), nullptr},
        {"pixel array past the end", with_field(image, 10, 0xFFFFFFFFu), "Truncated file"},
        {"huge width", with_field(image, 18, 0x7FFFFFFFu), "Truncated file"},
        {"huge height", with_field(image, 22, 0x7FFFFFFFu), "Truncated file"},
        {"huge top-down height", with_field(image, 22, 0x80000001u), "Truncated file"},
        {"huge width and height", with_field(with_field(image, 18, 0x7FFFFFFFu), 22, 0x7FFFFFFFu), "Truncated file"},
        {"width 0, huge height", with_field(with_field(image, 18, 0), 22, 0x7FFFFFFFu), nullptr},
        {"huge width, height 0", with_field(with_field(image, 18, 0x7FFFFFFFu), 22, 0), nullptr},
        {"width 0, huge top-down height", with_field(with_field(image, 18, 0), 22, 0x80000001u), nullptr},
        {"no pixels and a pixel offset past the end", with_field(with_field(image, 22, 0), 10, 5000), nullptr},
        {"pixel offset 0", with_field(image, 10, 0), "Invalid pixel offset"},
        {"pixel offset 29, inside the fields read", with_field(image, 10, 29), "Invalid pixel offset"},
        {"pixel offset 53, inside the info header", with_field(image, 10, 53), "Invalid pixel offset"},
        {"no pixels, offset inside the info header", with_field(with_field(image, 22, 0), 10, 2), "Invalid pixel offset"},
        {"info header of 0 bytes, offset 29", with_field(with_field(image, 14, 0), 10, 29), "Invalid pixel offset"},
        {"info header of 0 bytes, offset 30", with_field(with_field(image, 14, 0), 10, 30), nullptr},
        {"info header past the offset", with_field(image, 14, 41), "Invalid pixel offset"},
        {"info header size that would wrap", with_field(image, 14, 0xFFFFFFF0u), "Invalid pixel offset"},
        {"offset checked after the size", with_field(with_field(image, 10, 0), 18, 0xFFFFFFFFu), "Invalid image size"},
        {"offset checked before the rows", with_field(with_field(image, 10, 0), 22, 3), "Invalid pixel offset"},
        {"core header", core, nullptr},
        {"core header, 26 bytes and no pixels", with_field(truncated(core, 26), 20, 0, 2), nullptr},
        {"core header, 25 bytes", with_field(truncated(core, 25), 20, 0, 2), "Truncated file"},
        {"core header of depth 8", with_field(core, 24, 8, 2), "Invalid file depth"},
        {"core header, depth 24 where others keep it", with_field(with_field(core, 24, 16, 2), 28, 24, 2), "Invalid file depth"},
        {"core header, pixel offset 25", with_field(core, 10, 25), "Invalid pixel offset"},
        {"core header, top bit of a 16-bit height", with_field(core, 20, 0x8000, 2), "Truncated file"},
        {"core header, last pixel byte missing", truncated(core, core.size() - 4), "Truncated file"},
    };
}

TEST(BitmapHeader, AcceptsOrRejectsWithTheRightReason) {
    for (const HeaderCase& test : header_cases()) {
        BitmapHeader header{};
        const char* rejection = bitmap_read_header(test.bytes.data(), test.bytes.size(), header);
        EXPECT_EQ(std::string(rejection ? rejection : "accepted"), std::string(test.rejection ? test.rejection : "accepted"))
            << test.name;
    }
}

TEST(BitmapHeader, ReadsTheFieldsWhereEachKindOfHeaderKeepsThem) {
    BmpLayout top_down = bmp_layout(5, 3, 32);
    top_down.gap = 7;
    top_down.top_down = true;
    // In a core header, bytes 22 to 29, where other headers keep the height
    // and the depth, hold planes, the depth and pixels.
    BmpLayout core = bmp_layout(300, 2, 32);
    core.info_header_size = 12;
    core.gap = 2;
    const struct {
        const char* name;
        BmpLayout layout;
        BitmapHeader expected;
    } cases[] = {
        {"top-down, the row count", top_down, {54 + 7, 5, 3, 32}},
        {"core header, 16-bit sizes", core, {26 + 2, 300, 2, 32}},
    };
    for (const auto& test : cases) {
        const Bytes bytes = make_bmp(test.layout, std::vector<Rgba>(std::size_t{test.layout.width} * test.layout.rows, Rgba{1, 2, 3}));
        BitmapHeader header{};
        ASSERT_EQ(bitmap_read_header(bytes.data(), bytes.size(), header), nullptr) << test.name;
        EXPECT_EQ(header.pixel_offset, test.expected.pixel_offset) << test.name;
        EXPECT_EQ(header.width, test.expected.width) << test.name;
        EXPECT_EQ(header.height, test.expected.height) << test.name;
        EXPECT_EQ(header.bits_per_pixel, test.expected.bits_per_pixel) << test.name;
    }
}

TEST(BitmapHeader, ReadLeTakesTheLowestByteFirst) {
    const std::uint8_t bytes[] = {0x00, 0x78, 0x56, 0x34, 0xF2};
    EXPECT_EQ(read_le(4, 1, bytes), 0xF2345678u);
    EXPECT_EQ(read_le(2, 1, bytes), 0x5678u);
    EXPECT_EQ(read_le(1, 4, bytes), 0xF2u);
    EXPECT_EQ(read_le(0, 0, bytes), 0u);
}

TEST(BitmapHeader, RowSizeIsPaddedToFourBytes) {
    const struct {
        std::uint32_t bits, width;
        std::uint64_t row_size;
    } cases[] = {{24, 1, 4}, {24, 2, 8}, {24, 3, 12}, {24, 4, 12}, {24, 5, 16}, {32, 1, 4}, {32, 5, 20},
                 {24, 0, 0}, {32, 0x7FFFFFFF, 0x1FFFFFFFCull}, {24, 0x7FFFFFFF, 0x180000000ull}};
    for (const auto& test : cases) EXPECT_EQ(bmp_row_size(test.bits, test.width), test.row_size) << test.bits << " " << test.width;
}

}  // namespace
