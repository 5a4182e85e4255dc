// The limits a file must meet before anything is spent on its pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "bmp_header.h"
#include "test_images.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Hands BMP headers to bitmap_read_header and compares the verdict or the fields it gives back.
// Nearly all cases change or cut one small accepted image, so the verdict follows from the change,
// and some break two rules at once to fix which is reported. The same table runs twice: with the
// whole file, and with its first 30 bytes at most plus the file's length. The last tests cover the
// byte order of read_le and the padding in bmp_row_size.
Bytes truncated(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// A 3 x 2 24-bit image: rows of 12 bytes, 9 of them pixels, after 54 bytes.
Bytes small_image() { return bmp_filled(3, 2, {10, 20, 30}); }

using enum BitmapFailureKind;

struct HeaderCase {
    const char* name;
    Bytes bytes;
    BitmapFailureKind rejection;  // none: accepted
};

// The cases with two faults fix an order: the signature comes before the header's length and the
// depth, the header's length before the depth, the image size before the pixel offset, and the
// pixel offset before the rows. Moving one of these tests in bitmap_read_header changes the reason
// a user sees, and fails here.
std::vector<HeaderCase> header_cases() {
    // The last row may lack its padding, so 12 + 9 = 21 bytes must follow the pixel offset. From
    // 57 they end at 78, just inside the file; from 58 they would end at 79.
    const Bytes image = small_image();  // 54 + 12 + 12 = 78 bytes
    BmpLayout core_layout = bmp_layout(3, 2);
    // The core header ends at 14 + 12 = 26 and keeps width, height and depth in 16-bit fields at
    // 18, 20 and 24. Its sizes have no sign: a height of 0x8000 means 32768 rows, which the file
    // is too short for, not a negative number.
    core_layout.info_header_size = 12;
    // These 50 bytes need 26 + 12 + 9 = 47, so cutting off 4 takes a pixel byte as well as the
    // padding.
    const Bytes core = make_bmp(core_layout, std::vector<Rgba>(6, Rgba{1, 2, 3}));  // 26 + 12 + 12 bytes
    // A negative height means rows stored from the top: 0u - 2u is 2 rows. 0x80000000 is refused
    // because its row count does not fit a signed 32-bit number, while 0x80000001 gives 2147483647
    // rows. An image without pixels needs no rows in the file, so a huge other side or an offset
    // of 5000 passes, yet its offset must still lie behind the header. That means at least 30,
    // where the fields read end, even if the info header claims 0 bytes.
    return {
        {"accepted", image, none},
        {"empty file", {}, invalid_file_type},
        {"one byte", {'B'}, invalid_file_type},
        {"lower-case signature", with_field(image, 0, 'b' | 'm' << 8, 2), invalid_file_type},
        {"other signature, bad depth", with_field(with_field(image, 0, 'P' | '6' << 8, 2), 28, 8, 2), invalid_file_type},
        {"signature alone", truncated(image, 2), truncated_file},
        {"29 bytes", truncated(image, 29), truncated_file},
        {"29 bytes, bad depth", with_field(truncated(image, 29), 28, 0, 1), truncated_file},
        {"depth 8", with_field(image, 28, 8, 2), invalid_file_depth},
        {"depth 16", with_field(image, 28, 16, 2), invalid_file_depth},
        {"depth 280, 24 in its low byte", with_field(image, 28, 24 + 256, 2), invalid_file_depth},
        {"width with the top bit", with_field(image, 18, 0x80000000u), invalid_image_size},
        {"negative width", with_field(image, 18, 0xFFFFFFFFu), invalid_image_size},
        {"height 0x80000000", with_field(image, 22, 0x80000000u), invalid_image_size},
        {"top-down, 2 rows", with_field(image, 22, 0u - 2u), none},
        {"last row without padding", truncated(image, 54 + 12 + 9), none},
        {"last pixel byte missing", truncated(image, 54 + 12 + 8), truncated_file},
        {"one row too many", with_field(image, 22, 3), truncated_file},
        {"top-down, one row too many", with_field(image, 22, 0u - 3u), truncated_file},
        {"pixel array starts 4 bytes late", with_field(image, 10, 58), truncated_file},
        {"pixel array starts 3 bytes late, into the last padding", with_field(image, 10, 57), none},
        {"pixel array past the end", with_field(image, 10, 0xFFFFFFFFu), truncated_file},
        {"huge width", with_field(image, 18, 0x7FFFFFFFu), truncated_file},
        {"huge height", with_field(image, 22, 0x7FFFFFFFu), truncated_file},
        {"huge top-down height", with_field(image, 22, 0x80000001u), truncated_file},
        {"huge width and height", with_field(with_field(image, 18, 0x7FFFFFFFu), 22, 0x7FFFFFFFu), truncated_file},
        {"width 0, huge height", with_field(with_field(image, 18, 0), 22, 0x7FFFFFFFu), none},
        {"huge width, height 0", with_field(with_field(image, 18, 0x7FFFFFFFu), 22, 0), none},
        {"width 0, huge top-down height", with_field(with_field(image, 18, 0), 22, 0x80000001u), none},
        {"no pixels and a pixel offset past the end", with_field(with_field(image, 22, 0), 10, 5000), none},
        {"pixel offset 0", with_field(image, 10, 0), invalid_pixel_offset},
        {"pixel offset 29, inside the fields read", with_field(image, 10, 29), invalid_pixel_offset},
        {"pixel offset 53, inside the info header", with_field(image, 10, 53), invalid_pixel_offset},
        {"no pixels, offset inside the info header", with_field(with_field(image, 22, 0), 10, 2), invalid_pixel_offset},
        {"info header of 0 bytes, offset 29", with_field(with_field(image, 14, 0), 10, 29), invalid_pixel_offset},
        {"info header of 0 bytes, offset 30", with_field(with_field(image, 14, 0), 10, 30), none},
        {"info header past the offset", with_field(image, 14, 41), invalid_pixel_offset},
        {"info header size that would wrap", with_field(image, 14, 0xFFFFFFF0u), invalid_pixel_offset},
        {"offset checked after the size", with_field(with_field(image, 10, 0), 18, 0xFFFFFFFFu), invalid_image_size},
        {"offset checked before the rows", with_field(with_field(image, 10, 0), 22, 3), invalid_pixel_offset},
        {"core header", core, none},
        {"core header, 26 bytes and no pixels", with_field(truncated(core, 26), 20, 0, 2), none},
        {"core header, 25 bytes", with_field(truncated(core, 25), 20, 0, 2), truncated_file},
        {"core header of depth 8", with_field(core, 24, 8, 2), invalid_file_depth},
        {"core header, depth 24 where others keep it", with_field(with_field(core, 24, 16, 2), 28, 24, 2), invalid_file_depth},
        {"core header, pixel offset 25", with_field(core, 10, 25), invalid_pixel_offset},
        {"core header, top bit of a 16-bit height", with_field(core, 20, 0x8000, 2), truncated_file},
        {"core header, last pixel byte missing", truncated(core, core.size() - 4), truncated_file},
    };
}

TEST(BitmapHeader, AcceptsOrRejectsWithTheRightReason) {
    for (const HeaderCase& test : header_cases()) {
        EXPECT_EQ(bitmap_read_header(test.bytes.data(), test.bytes.size()).failure.what, test.rejection) << test.name;
    }
}

// The command checks a header before it reads the rest of the file: the
// first bytes and the file's length must give the same verdict as the
// whole file, also for lengths that do not fit in 32 bits.
TEST(BitmapHeader, NeedsOnlyTheFirstBytesAndTheFilesLength) {
    for (const HeaderCase& test : header_cases()) {
        // The depth, the last field read, ends at byte 29, so 30 bytes are enough; a shorter file
        // gives all it has. From here on the size passed is the file's and can exceed the buffer,
        // so the reader may not take it as leave to read that far.
        const Bytes first(test.bytes.begin(), test.bytes.begin() + std::min<std::ptrdiff_t>(std::ssize(test.bytes), 30));
        EXPECT_EQ(bitmap_read_header(first.data(), test.bytes.size()).failure.what, test.rejection) << test.name;
    }
    const Bytes image = small_image();
    // Cut to 32 bits, the first size would be 74, one less than the 75 bytes the image needs. In
    // the second case the rows take 0x7FFFFFFF * 12 bytes, which wraps to 0xFFFFFFF4, less than
    // the file's 5 GiB, and would be accepted.
    const std::uint64_t beyond_32_bits = std::uint64_t{1} << 32;
    const struct {
        const char* name;
        Bytes bytes;
        std::uint64_t size;
        BitmapFailureKind rejection;
    } cases[] = {
        {"4 GiB and 74 bytes, where 74 would cut the last row short", image, beyond_32_bits + 74, none},
        {"rows of 24 GiB in a file of 5 GiB", with_field(image, 22, 0x7FFFFFFFu), 5 * beyond_32_bits / 4, truncated_file},
        {"no BMP, 4 GiB and 2 bytes", with_field(image, 0, 'P' | 'K' << 8, 2), beyond_32_bits + 2, invalid_file_type},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(bitmap_read_header(test.bytes.data(), test.size).failure.what, test.rejection) << test.name;
    }
}

TEST(BitmapHeader, ReadsTheFieldsWhereEachKindOfHeaderKeepsThem) {
    BmpLayout top_down = bmp_layout(5, 3, 32);
    top_down.gap = 7;
    // The height is stored negative, and the header read must still give 3.
    top_down.top_down = true;
    // In a core header, bytes 22 to 29, where other headers keep the height
    // and the depth, hold planes, the depth and pixels.
    BmpLayout core = bmp_layout(300, 2, 32);
    // The width of 300 takes both bytes of its field; the low byte alone would give 44.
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
        const CheckedHeader checked = bitmap_read_header(bytes.data(), bytes.size());
        // The fields are compared only for an accepted header, so a rejection stops the test here.
        ASSERT_EQ(checked.failure.what, BitmapFailureKind::none) << test.name;
        const BitmapHeader& header = checked.header;
        EXPECT_EQ(header.pixel_offset, test.expected.pixel_offset) << test.name;
        EXPECT_EQ(header.width, test.expected.width) << test.name;
        EXPECT_EQ(header.height, test.expected.height) << test.name;
        EXPECT_EQ(header.bits_per_pixel, test.expected.bits_per_pixel) << test.name;
    }
}

// The arguments are the number of bytes, the offset and the data. Four bytes from offset 1 are 78
// 56 34 F2 and give 0xF2345678: the top bit counts as value, not as a sign. Zero bytes give 0.
TEST(BitmapHeader, ReadLeTakesTheLowestByteFirst) {
    const std::uint8_t bytes[] = {0x00, 0x78, 0x56, 0x34, 0xF2};
    EXPECT_EQ(read_le(4, 1, bytes), 0xF2345678u);
    EXPECT_EQ(read_le(2, 1, bytes), 0x5678u);
    EXPECT_EQ(read_le(1, 4, bytes), 0xF2u);
    EXPECT_EQ(read_le(0, 0, bytes), 0u);
}

// At 24 bits, width 5 has 15 pixel bytes and takes 16. The largest widths need more than 32 bits:
// 4 * 0x7FFFFFFF is 0x1FFFFFFFC, and 3 * 0x7FFFFFFF rounds up to 0x180000000.
TEST(BitmapHeader, RowSizeIsPaddedToFourBytes) {
    const struct {
        std::uint32_t bits, width;
        std::uint64_t row_size;
    } cases[] = {{24, 1, 4}, {24, 2, 8}, {24, 3, 12}, {24, 4, 12}, {24, 5, 16}, {32, 1, 4}, {32, 5, 20},
                 {24, 0, 0}, {32, 0x7FFFFFFF, 0x1FFFFFFFCull}, {24, 0x7FFFFFFF, 0x180000000ull}};
    for (const auto& test : cases) EXPECT_EQ(bmp_row_size(test.bits, test.width), test.row_size) << test.bits << " " << test.width;
}

}  // namespace
