// Reading BMP files and writing them back: every byte that is not a
// changed pixel passes through unchanged.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/fatal.h"
#include "platform_skips.h"
#ifndef _WIN32
#include "replaced_mode.h"
#endif
#include "scratch_folder.h"
#include "system_reason.h"
#include "test_images.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Puts BMP files into a scratch folder, loads them, and compares the pixels, the header fields and
// the bytes that a save writes back. layout_cases feeds one round trip with many file layouts; the
// other tests look at changed pixels, replaced files, modes, links and failures. The helpers load
// and save turn an unexpected failure into an exception, which gtest reports as a failed test. A
// bitmap from load belongs to the test, which must pass it to bitmap_free.
struct LayoutCase {
    std::string name;
    BmpLayout layout;
};

// Both depths at widths 0 to 5, then variants of one 3 x 4 image. At 24 bits, widths 1 to 4 leave
// 1, 2, 3 and 0 bytes of padding (3, 6, 9 and 12 pixel bytes), so each possible padding length
// occurs; 32-bit rows need none.
std::vector<LayoutCase> layout_cases() {
    std::vector<LayoutCase> cases;
    for (const std::uint16_t bits : {std::uint16_t{24}, std::uint16_t{32}})
        for (std::uint32_t width = 0; width <= 5; ++width) {
            BmpLayout layout;
            layout.bits_per_pixel = bits;
            layout.width = width;
            layout.rows = 3;
            // Not zero, so that a save which fills the padding with zeros instead of keeping the
            // bytes read is noticed.
            layout.padding_byte = 0xEE;
            cases.push_back({std::to_string(bits) + "-bit, width " + std::to_string(width), layout});
        }
    BmpLayout base;
    base.width = 3;
    base.rows = 4;
    // Each variant changes its own copy of base, so no case inherits the change of another.
    auto variant = [&](std::string name, auto change) {
        BmpLayout layout = base;
        change(layout);
        cases.push_back({std::move(name), layout});
    };
    variant("no rows", [](BmpLayout& l) { l.rows = 0; });
    variant("gap before the pixel array", [](BmpLayout& l) { l.gap = 13; });
    variant("bytes after the last row", [](BmpLayout& l) { l.trailing = {9, 8, 7, 6, 5}; });
    // The field must come back as it was and must not be taken for the size: the round trip
    // expects file_size to be the real length.
    variant("wrong file size field", [](BmpLayout& l) { l.file_size_field = 12345; });
    // The last row then ends after its 9 pixel bytes, without the 3 bytes of padding that the rows
    // before it have.
    variant("last row without padding", [](BmpLayout& l) { l.last_row_padded = false; });
    variant("top-down", [](BmpLayout& l) { l.top_down = true; });
    variant("108-byte info header", [](BmpLayout& l) { l.info_header_size = 108; });
    variant("12-byte core header", [](BmpLayout& l) { l.info_header_size = 12; });
    variant("32-bit, 12-byte core header, odd width", [](BmpLayout& l) {
        l.info_header_size = 12;
        l.bits_per_pixel = 32;
        l.width = 5;
    });
    variant("12-byte core header, last row without padding", [](BmpLayout& l) {
        l.info_header_size = 12;
        l.last_row_padded = false;
    });
    variant("32-bit with colour masks", [](BmpLayout& l) {
        l.bits_per_pixel = 32;
        l.compression = 3;
        l.info_header_size = 124;
    });
    // The masks follow the shorter header instead of lying inside it, which moves the pixel array
    // further back.
    variant("32-bit masks after a 40-byte header", [](BmpLayout& l) {
        l.bits_per_pixel = 32;
        l.compression = 3;
    });
    return cases;
}

// gtest builds a new fixture for each test, so the tests can reuse names such as in.bmp and
// compare the listing of the whole folder.
class BitmapFile : public ::testing::Test {
protected:
    ScratchFolder folder;

    // Returns a new string, so the pointer from file(name).c_str() lasts only to the end of the
    // full expression; pass it straight to a call and do not keep it.
    std::string file(const std::string& name) const { return (folder / name).string(); }
};

// A failure where the test expects none is thrown, and so fails the test.
void expect_done(const BitmapFailure& failure) {
    if (failed(failure)) throw std::runtime_error(bitmap_failure_message(failure.what).text);
}

// The failure is checked before release, so the owner in loaded still holds whatever there is when
// expect_done throws. After release the caller owns the bitmap.
Bitmap* load(const std::string& path) {
    LoadedBitmap loaded = bitmap_try_load(path.c_str());
    expect_done(loaded.failure);
    return loaded.bitmap.release();
}

void save(Bitmap& image, const std::string& path) { expect_done(bitmap_try_save(image, path.c_str())); }

TEST_F(BitmapFile, DecodesEveryLayoutAndWritesItBackUnchanged) {
    for (const LayoutCase& test : layout_cases()) {
        const std::vector<Rgba> pixels = distinct_pixels(std::size_t{test.layout.width} * test.layout.rows);
        const Bytes bytes = make_bmp(test.layout, pixels);
        write_file_bytes(file("in.bmp"), bytes);

        Bitmap* image = load(file("in.bmp"));
        EXPECT_EQ(image->file_size, bytes.size()) << test.name;
        EXPECT_EQ(image->pixel_offset, bmp_pixel_array_offset(test.layout)) << test.name;
        EXPECT_EQ(bitmap_width(*image), test.layout.width) << test.name;
        EXPECT_EQ(bitmap_height(*image), test.layout.rows) << test.name;
        EXPECT_EQ(bitmap_depth(*image), test.layout.bits_per_pixel) << test.name;
        std::vector<Rgba> expected = pixels;
        // A 24-bit file has no fourth byte to store the alpha of distinct_pixels, and loading sets
        // it to 255.
        if (test.layout.bits_per_pixel == 24)
            for (Rgba& pixel : expected) pixel.alpha = 255;
        EXPECT_EQ(pixels_of(*image), expected) << test.name;

        // Saved twice on purpose: the second save must give the same bytes again, so the first may
        // not alter the bitmap it writes.
        save(*image, file("out.bmp"));
        save(*image, file("out.bmp"));
        EXPECT_EQ(read_file_bytes(file("out.bmp")), bytes) << test.name;
        bitmap_free(image);
    }
}

TEST_F(BitmapFile, ChangedPixelsAreTheOnlyChangedBytes) {
    for (const std::uint16_t bits : {std::uint16_t{24}, std::uint16_t{32}}) {
        BmpLayout layout;
        layout.bits_per_pixel = bits;
        layout.width = 3;
        layout.rows = 2;
        layout.padding_byte = 0x77;
        layout.trailing = {1, 2};
        const Bytes bytes = make_bmp(layout, distinct_pixels(6));
        write_file_bytes(file("in.bmp"), bytes);

        Bitmap* image = load(file("in.bmp"));
        bitmap_set_pixel(*image, 2, 1, 0xA1, 0xA2, 0xA3);
        save(*image, file("out.bmp"));
        bitmap_free(image);

        Bytes expected = bytes;
        // The third pixel of the second stored row: 54 + 12 + 2 * 3 = 72 at 24 bits, and 54 + 12 +
        // 2 * 4 = 74 at 32 bits.
        const std::size_t at = bmp_pixel_array_offset(layout) + bmp_stored_row_size(layout) + 2 * (bits / 8u);
        expected[at] = 0xA3;  // stored blue, green, red; a fourth byte stays
        expected[at + 1] = 0xA2;
        expected[at + 2] = 0xA1;
        EXPECT_EQ(read_file_bytes(file("out.bmp")), expected) << bits << "-bit";
    }
}

TEST_F(BitmapFile, SavingReplacesAnExistingFileWholeAndLeavesNoTemporaryFile) {
    // Far longer than the new file of 54 + 2 * 8 = 70 bytes, so writing over it without cutting it
    // off would leave a tail of 0x55.
    write_file_bytes(file("out.bmp"), Bytes(10000, 0x55));
    const Bytes bytes = bmp_filled(2, 2, {1, 2, 3});
    write_file_bytes(file("in.bmp"), bytes);

    Bitmap* image = load(file("in.bmp"));
    save(*image, file("out.bmp"));
    bitmap_free(image);
    EXPECT_EQ(read_file_bytes(file("out.bmp")), bytes);
    EXPECT_EQ(folder.listing(), "in.bmp out.bmp");
}

TEST_F(BitmapFile, SavedFilesGetTheModeOfPlainCreationOrKeepTheirOwn) {
    SKIP_UNLESS(POSIX, NO_MODE_BITS);
#ifndef _WIN32  // the calls of modes, which Windows names otherwise
    const Bytes bytes = bmp_filled(1, 1, {1, 2, 3});
    write_file_bytes(file("in.bmp"), bytes);
    write_file_bytes(file("kept.bmp"), bytes);
    ASSERT_EQ(chmod(file("kept.bmp").c_str(), 0640), 0);
    const mode_t mask = umask(022);

    Bitmap* image = load(file("in.bmp"));
    save(*image, file("new.bmp"));
    save(*image, file("kept.bmp"));
    bitmap_free(image);
    umask(mask);

    struct stat created {}, kept {};
    ASSERT_EQ(stat(file("new.bmp").c_str(), &created), 0);
    ASSERT_EQ(stat(file("kept.bmp").c_str(), &kept), 0);
    EXPECT_EQ(created.st_mode & 07777, 0644u);
    EXPECT_EQ(kept.st_mode & 07777, replaced_mode(0640));
#endif
}

TEST_F(BitmapFile, SavingThroughALinkReplacesTheFileItLeadsTo) {
    SKIP_UNLESS(POSIX, NO_SYMBOLIC_LINKS);
    std::filesystem::create_directory(folder / "real");
    write_file_bytes(folder / "real" / "target.bmp", Bytes(3, 0));
    // The target is relative to the folder of the link, not to the current folder.
    std::filesystem::create_symlink("real/target.bmp", folder / "link.bmp");
    const Bytes bytes = bmp_filled(1, 1, {4, 5, 6});
    write_file_bytes(file("in.bmp"), bytes);

    Bitmap* image = load(file("in.bmp"));
    save(*image, file("link.bmp"));
    bitmap_free(image);
    // Renaming a new file onto the link's own name would turn the link into a plain file and leave
    // the target with its three zero bytes.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.bmp"));
    EXPECT_EQ(read_file_bytes(folder / "real" / "target.bmp"), bytes);
}

// Each failure comes back with the system's reason where it has one, and
// leaves nothing held: the sanitizer build would report a kept file image.
TEST_F(BitmapFile, LoadingGivesBackWhatStoppedIt) {
    std::filesystem::create_directory(folder / "folder.bmp");
    const Bytes image = bmp_filled(2, 2, {1, 2, 3});  // rows of 6 pixel bytes and 2 of padding
    // The image has 54 + 2 * 8 = 70 bytes, and the last 2 are padding that may be absent. Cutting
    // 3 also takes a pixel byte: 67 are left where 68 are needed.
    write_file_bytes(file("cut.bmp"), Bytes(image.begin(), image.end() - 3));
    write_file_bytes(file("depth16.bmp"), with_field(image, 28, 16, 2));
    // An error number of 0 stands for a failure without a system reason. The folder counts as
    // unreadable rather than unopenable, and has none.
    const struct {
        const char* name;
        BitmapFailureKind kind;
        int error_number;
    } cases[] = {
        {"missing.bmp", BitmapFailureKind::cannot_open, ENOENT},  // the C library's number, on Windows too
        {"folder.bmp", BitmapFailureKind::cannot_read, 0},
        {"cut.bmp", BitmapFailureKind::truncated_file, 0},
        {"depth16.bmp", BitmapFailureKind::invalid_file_depth, 0},
    };
    for (const auto& test : cases) {
        const LoadedBitmap loaded = bitmap_try_load(file(test.name).c_str());
        EXPECT_EQ(loaded.failure.what, test.kind) << test.name;
        EXPECT_EQ(loaded.failure.error_number, test.error_number) << test.name;
        EXPECT_EQ(loaded.bitmap, nullptr) << test.name;
    }
}

TEST_F(BitmapFile, SavingGivesBackWhyItCouldNotWrite) {
    write_file_bytes(file("in.bmp"), bmp_filled(1, 1, {1, 2, 3}));
    std::filesystem::create_directory(folder / "out.bmp");
    Bitmap* image = load(file("in.bmp"));
    const BitmapFailure failure = bitmap_try_save(*image, file("out.bmp").c_str());
    // Freed before the checks; a failed save leaves the bitmap with its owner.
    bitmap_free(image);
    EXPECT_EQ(failure.what, BitmapFailureKind::cannot_write);
    EXPECT_EQ(failure.error_number, EISDIR);
}

// bitmap_load and bitmap_save end the process with the failure's line.
TEST_F(BitmapFile, TheEndingFormsWriteTheFailuresLineAndExitWithStatusOne) {
    write_file_bytes(file("in.bmp"), bmp_filled(1, 1, {1, 2, 3}));
    std::filesystem::create_directory(folder / "out.bmp");
    EXPECT_EXIT(bitmap_load(file("missing.bmp").c_str()), ::testing::ExitedWithCode(1),
                "^Error opening file: " + std::string(std::strerror(ENOENT)) + "\n$");
    EXPECT_EXIT(bitmap_load(file("out.bmp").c_str()), ::testing::ExitedWithCode(1),
                "^There was a problem reading the file\n$");
    Bitmap* image = load(file("in.bmp"));
    // The line names the output as it was given: its folder is the scratch
    // folder of the process that dies, on Windows not this one's.
    EXPECT_EXIT(bitmap_save(*image, file("out.bmp").c_str()), ::testing::ExitedWithCode(1),
                "^Error writing file .*out\\.bmp: Is a directory\n$");
    bitmap_free(image);
}

// A hidden name that stays is told after the output's own reason, each in
// the system's words; a name left by an output that was written is told
// alone.
TEST(BitmapFailureLine, TellsTheNameThatStaysAfterTheReason) {
    const Message& writing = bitmap_failure_message(BitmapFailureKind::cannot_write);
    const std::string stays = " stays beside the output: " + std::string(std::strerror(EPERM)) + "\n$";
    EXPECT_EXIT(fatal(writing, ENOSPC, "ab.bmp", {".common_colours-Ab12Cd34/image", EPERM}),
                ::testing::ExitedWithCode(1),
                "^Error writing file ab\\.bmp: " + std::string(std::strerror(ENOSPC)) +
                    ", and \\.common_colours-Ab12Cd34/image" + stays);
    EXPECT_EXIT(fatal(writing, 0, "ab.bmp", {".common_colours-Ab12Cd34", EPERM}), ::testing::ExitedWithCode(1),
                "^Error writing file ab\\.bmp: \\.common_colours-Ab12Cd34" + stays);
}

}  // namespace
