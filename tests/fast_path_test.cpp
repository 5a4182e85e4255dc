// The fast paths against the plain definitions they stand for: row loops
// against the byte walk, the row-order survey against a column-by-column
// scan, painting by mask against painting pixel by pixel, every
// implementation of the paint and survey loops against its definition, the
// streaming copy against std::memcpy. Awkward widths, both depths, every
// channel value. A build of the plain implementations alone holds those to
// the same definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bmp_header.h"
#include "byte_walk.h"
#include "cell_index_batches.h"
#include "compare/colour_cube.h"
#include "compare/paint.h"
#include "compare/survey.h"
#include "cube_cells.h"
#include "paint_loop.h"
#include "pixel_codec.h"
#include "pixel_rows.h"
#include "platform/fast_path.h"
#include "streaming_copy.h"
#include "survey_loops.h"
#include "test_images.h"

std::ostream& operator<<(std::ostream& out, const FoundColour& colour);

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t below(std::uint32_t bound, std::mt19937& random) { return static_cast<std::uint32_t>(random() % bound); }

Bytes random_bytes(std::size_t count, std::mt19937& random) {
    Bytes bytes(count);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// A file image of random bytes throughout, padding included, with a valid
// header for width x rows.
Bytes random_image(std::uint32_t width, std::uint32_t rows, std::uint16_t bits, std::mt19937& random) {
    BmpLayout layout;
    layout.width = width;
    layout.rows = rows;
    layout.bits_per_pixel = bits;
    Bytes bytes = make_bmp(layout, std::vector<Rgba>(std::size_t{width} * rows, Rgba{0, 0, 0}));
    for (std::size_t i = 54; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(random());
    return bytes;
}

// What bitmap_unpack must give: the byte walk, and 255 in slot 3 of 24-bit pixels.
Bytes reference_slots(Bitmap& image) {
    Bytes slots(bitmap_pixel_buffer_size(image.width, image.height), 0xFF);
    std::uint8_t* decoded = image.pixels;
    image.pixels = slots.data();
    for_each_pixel_byte(image, unpack_pixel_byte);
    image.pixels = decoded;
    return slots;
}

TEST(FastPath, RowLoopsMatchTheByteWalk) {
    std::mt19937 random(7);
    for (const RowLoops& implementation : row_loop_implementations())
        for (const std::uint16_t bits : {std::uint16_t{24}, std::uint16_t{32}})
            for (std::uint32_t width = 0; width <= 40; ++width) {
                const std::string name = std::string(implementation.name) + ", " + std::to_string(bits) + "-bit, width " +
                                         std::to_string(width);
                const Bytes file = random_image(width, 3, bits, random);
                Bitmap* image = bitmap_from_bytes(file);
                const std::size_t stored = std::size_t{width} * (bits / 8u);
                const std::size_t slots = std::size_t{width} * 4;
                const auto row_size = static_cast<std::size_t>(bmp_row_size(bits, width));

                // Each row alone, in buffers of its exact size, so that the
                // address sanitizer sees any read or write past the row.
                for (std::uint32_t row = 0; row < 3; ++row) {
                    const std::uint8_t* row_bytes = file.data() + 54 + row * row_size;
                    const Bytes stored_row(row_bytes, row_bytes + stored);
                    std::vector<std::uint8_t> decoded(slots);
                    (bits == 24 ? implementation.decode_24 : implementation.decode_32)(stored_row.data(), decoded.data(), width);
                    const Bytes expected = reference_slots(*image);
                    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), expected.begin() + static_cast<std::ptrdiff_t>(row * slots))) << name;

                    const Bytes new_slots = random_bytes(slots, random);
                    std::vector<std::uint8_t> encoded(stored);
                    (bits == 24 ? implementation.encode_24 : implementation.encode_32)(new_slots.data(), encoded.data(), width);
                    Bytes expected_encoded(stored);
                    for (std::size_t x = 0; x < width; ++x)
                        for (std::size_t byte = 0; byte < bits / 8u; ++byte)
                            expected_encoded[x * (bits / 8u) + byte] = new_slots[x * 4 + SLOT_OF_BYTE[byte]];
                    EXPECT_EQ(encoded, expected_encoded) << name;
                }
                bitmap_free(image);
            }
}

// Unpacks a file image of random bytes and packs random pixels back into
// it, each against the byte walk.
void expect_unpack_and_pack_to_match_the_byte_walk(std::uint32_t width, std::uint32_t rows, std::uint16_t bits,
                                                   std::mt19937& random) {
    const std::string name = std::to_string(bits) + "-bit, " + std::to_string(width) + " x " + std::to_string(rows);
    const Bytes file = random_image(width, rows, bits, random);
    Bitmap* image = bitmap_from_bytes(file);
    const Bytes expected = reference_slots(*image);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image->pixels)) << name;

    const Bytes painted = random_bytes(expected.size(), random);
    std::copy(painted.begin(), painted.end(), image->pixels);
    Bytes reference_file(image->file_bytes, image->file_bytes + image->file_size);
    std::uint8_t* packed = image->file_bytes;
    image->file_bytes = reference_file.data();
    for_each_pixel_byte(*image, pack_pixel_byte);
    image->file_bytes = packed;
    bitmap_pack(*image);
    EXPECT_EQ(Bytes(image->file_bytes, image->file_bytes + image->file_size), reference_file) << name;
    bitmap_free(image);
}

TEST(FastPath, UnpackAndPackMatchTheByteWalk) {
    std::mt19937 random(11);
    for (const std::uint16_t bits : {std::uint16_t{24}, std::uint16_t{32}})
        for (std::uint32_t width = 0; width <= 40; ++width) expect_unpack_and_pack_to_match_the_byte_walk(width, 4, bits, random);
}

// One of the row loops, streaming or not, of one implementation, beside the
// plain loop that defines it.
struct RowLoopCase {
    std::string name;
    std::uint16_t bits;
    bool decoding;
    bool streams;
    RowConverter convert;
    RowConverter plain;
};

std::vector<RowLoopCase> every_row_loop() {
    const RowLoops& plain = row_loop_implementations().front();
    std::vector<RowLoopCase> loops;
    for (const RowLoops& implementation : row_loop_implementations()) {
        const std::string name = implementation.name;
        loops.push_back({name + " decode_24", 24, true, false, implementation.decode_24, plain.decode_24});
        loops.push_back({name + " decode_32", 32, true, false, implementation.decode_32, plain.decode_32});
        loops.push_back({name + " encode_24", 24, false, false, implementation.encode_24, plain.encode_24});
        loops.push_back({name + " encode_32", 32, false, false, implementation.encode_32, plain.encode_32});
    }
    for (const StreamingRowLoops& implementation : streaming_row_loop_implementations()) {
        const std::string name = implementation.name;
        loops.push_back({name + " decode_24", 24, true, implementation.streams, implementation.decode_24, plain.decode_24});
        loops.push_back({name + " decode_32", 32, true, implementation.streams, implementation.decode_32, plain.decode_32});
    }
    return loops;
}

TEST(FastPath, RowLoopsMatchThePlainLoopsAtEveryOffset) {
    // Every count up to a few vector steps and a longer one, into
    // destinations at every offset from a 32-byte boundary, from sources of
    // exactly the bytes converted; the guard bytes around the destination
    // must stay as they were, which shows a write past the pixels even
    // without the address sanitizer.
    std::mt19937 random(29);
    std::vector<std::size_t> counts;
    for (std::size_t count = 0; count <= 80; ++count) counts.push_back(count);
    for (const std::size_t count : {std::size_t{1000}, std::size_t{1001}, std::size_t{1007}}) counts.push_back(count);
    for (const RowLoopCase& loop : every_row_loop())
        for (const std::size_t count : counts)
            for (std::size_t offset = 0; offset < 32; ++offset) {
                const std::size_t stored = count * (loop.bits / 8u);
                const std::size_t slots = count * SLOTS_PER_PIXEL;
                const Bytes source = random_bytes(loop.decoding ? stored : slots, random);
                const std::size_t written = loop.decoding ? slots : stored;
                // The window written, and whether every byte around it kept its guard value.
                const auto converted = [&](RowConverter convert, bool streams) {
                    Bytes buffer(written + 96, 0xA5);
                    const auto misalignment = reinterpret_cast<std::uintptr_t>(buffer.data()) % 32;
                    std::uint8_t* to = buffer.data() + (32 - misalignment) + offset;
                    convert(source.data(), to, count);
                    if (streams) finish_streaming_stores();
                    const Bytes window(to, to + written);
                    std::fill(to, to + written, std::uint8_t{0xA5});
                    const bool guards_kept = std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t byte) { return byte == 0xA5; });
                    return std::make_pair(window, guards_kept);
                };
                const auto [window, guards_kept] = converted(loop.convert, loop.streams);
                const std::string name = loop.name + ", " + std::to_string(count) + " pixels to offset " + std::to_string(offset);
                EXPECT_EQ(window, converted(loop.plain, false).first) << name;
                EXPECT_TRUE(guards_kept) << name;
            }
}

TEST(FastPath, LargeImagesUnpackAndPackTheStreamingWay) {
    // Pixel buffers past the size from which unpacking a reused buffer
    // takes the streaming row loops: rows without padding, which convert as
    // one run, and padded 24-bit rows, which convert one by one. Each image
    // is unpacked twice: a pixel buffer fresh from the system takes the
    // ordinary row loops, and the second, which reuses it, streams.
    std::mt19937 random(19);
    struct Case {
        std::uint32_t width;
        std::uint16_t bits;
    };
    for (const Case& large : {Case{2048, 32}, Case{2500, 24}, Case{2501, 24}}) {
        const auto rows = static_cast<std::uint32_t>(STREAMING_OUTPUT_BYTES / (std::size_t{large.width} * SLOTS_PER_PIXEL) + 1);
        for (int time = 0; time < 2; ++time) expect_unpack_and_pack_to_match_the_byte_walk(large.width, rows, large.bits, random);
    }
}

// The definitions: every pixel visited column by column.
void plain_survey_first(const Bitmap& image, ColourCube& cube) {
    for (std::uint32_t x = 0; x < bitmap_width(image); ++x)
        for (std::uint32_t y = 0; y < bitmap_height(image); ++y) {
            std::uint8_t red = 0, green = 0, blue = 0;
            bitmap_get_pixel(image, x, y, red, green, blue);
            cube_cell(cube, red, green, blue) = CELL_IN_FIRST;
        }
}

void plain_survey_second(const Bitmap& image, ColourCube& cube, std::vector<FoundColour>& found) {
    for (std::uint32_t x = 0; x < bitmap_width(image); ++x)
        for (std::uint32_t y = 0; y < bitmap_height(image); ++y) {
            std::uint8_t red = 0, green = 0, blue = 0;
            bitmap_get_pixel(image, x, y, red, green, blue);
            std::int32_t& cell = cube_cell(cube, red, green, blue);
            if (cell == CELL_IN_FIRST) {
                cell = CELL_COMMON;
                found.push_back({red, green, blue});
            }
        }
}

void plain_paint(Bitmap& image, const ColourCube& cube, bool paint_common) {
    for (std::uint32_t x = 0; x < bitmap_width(image); ++x)
        for (std::uint32_t y = 0; y < bitmap_height(image); ++y) {
            std::uint8_t red = 0, green = 0, blue = 0;
            bitmap_get_pixel(image, x, y, red, green, blue);
            if ((cube_cell(cube, red, green, blue) == CELL_COMMON) == paint_common)
                bitmap_set_pixel(image, x, y, 255, 255, 255);
        }
}

// Colours from a small palette spread over all channel values, each
// nudged within or across its level, so that images repeat level triples,
// share some and meet them in every order.
std::vector<Rgba> palette_pixels(std::size_t count, std::mt19937& random) {
    std::vector<Rgba> palette;
    for (int i = 0; i < 24; ++i)
        palette.push_back({static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                           static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())});
    palette.push_back({255, 255, 255, 0});
    palette.push_back({0, 0, 0, 255});
    std::vector<Rgba> pixels;
    for (std::size_t i = 0; i < count; ++i) {
        Rgba pixel = palette[below(static_cast<std::uint32_t>(palette.size()), random)];
        pixel.red = static_cast<std::uint8_t>(pixel.red + below(5, random));
        pixels.push_back(pixel);
    }
    return pixels;
}

// Every width up to a few vector steps, then widths on both sides of one
// and two batches of cell indices, which both a row of the second survey
// and the whole buffer of painting cross.
std::vector<std::uint32_t> awkward_widths() {
    std::vector<std::uint32_t> widths;
    for (std::uint32_t width = 0; width <= 40; ++width) widths.push_back(width);
    const auto batch = static_cast<std::uint32_t>(CELL_INDEX_BATCH);
    for (const std::uint32_t width : {batch - 7, batch - 1, batch, batch + 1, batch + 7, 2 * batch - 1, 2 * batch, 2 * batch + 1})
        widths.push_back(width);
    return widths;
}

TEST(FastPath, SurveyAndPaintMatchTheColumnByColumnDefinitions) {
    std::mt19937 random(5);
    for (const std::uint16_t bits : {std::uint16_t{24}, std::uint16_t{32}})
        for (const std::uint32_t width : awkward_widths()) {
            const std::uint32_t first_rows = 1 + below(9, random);
            const std::uint32_t second_rows = below(9, random);
            const std::uint32_t second_width = width + below(3, random);
            const std::string name = std::to_string(bits) + "-bit, width " + std::to_string(width) + ", rows " +
                                     std::to_string(first_rows) + " and " + std::to_string(second_rows) + ", second width " + std::to_string(second_width);
            Bitmap* first = bitmap_from_bytes(bmp_of(width, first_rows, palette_pixels(width * first_rows, random), bits));
            Bitmap* second = bitmap_from_bytes(
                bmp_of(second_width, second_rows, palette_pixels(second_width * second_rows, random), bits));

            ColourCube fast, plain;
            cube_clear(fast);
            cube_clear(plain);
            std::vector<FoundColour> fast_found, plain_found;
            survey_first_image(*first, fast);
            plain_survey_first(*first, plain);
            survey_second_image(*second, fast, fast_found);
            plain_survey_second(*second, plain, plain_found);
            EXPECT_EQ(fast_found, plain_found) << name;
            EXPECT_EQ(std::memcmp(fast.cells, plain.cells, sizeof fast.cells), 0) << name;

            for (const bool paint_common : {false, true}) {
                Bitmap* fast_image = bitmap_clone(*first);
                Bitmap* plain_image = bitmap_clone(*first);
                (paint_common ? paint_shared_white : paint_unshared_white)(*fast_image, plain);
                plain_paint(*plain_image, plain, paint_common);
                EXPECT_EQ(pixels_of(*fast_image), pixels_of(*plain_image)) << name << (paint_common ? ", clear" : ", combined");
                bitmap_free(plain_image);
                bitmap_free(fast_image);
            }
            bitmap_free(second);
            bitmap_free(first);
        }
}

TEST(FastPath, StreamingCopyMatchesMemcpy) {
    // Lengths on both sides of the size where streaming starts and of the
    // 16-byte stores and 64-byte lines, from and to every alignment; the
    // guard bytes around the destination must stay as they were.
    std::mt19937 random(13);
    const std::size_t streamed = 256 * 1024;
    const Bytes source = random_bytes(streamed + 256, random);
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{100}, streamed - 1, streamed,
                                    streamed + 1, streamed + 15, streamed + 16, streamed + 17, streamed + 63,
                                    streamed + 64, streamed + 65, streamed + 127})
        for (std::size_t to_offset = 0; to_offset < 16; ++to_offset)
            for (const std::size_t from_offset : {std::size_t{0}, std::size_t{3}, to_offset}) {
                Bytes destination(count + 64, 0xA5);
                copy_streaming(destination.data() + 16 + to_offset, source.data() + from_offset, count);
                Bytes expected(count + 64, 0xA5);
                std::memcpy(expected.data() + 16 + to_offset, source.data() + from_offset, count);
                EXPECT_EQ(destination, expected) << count << " bytes, to offset " << to_offset << ", from offset " << from_offset;
            }
}

TEST(FastPath, ClonesOfLargeImagesAreExactCopies) {
    // Large enough that both buffers take the streaming copy.
    std::mt19937 random(17);
    for (const std::uint16_t bits : {std::uint16_t{24}, std::uint16_t{32}})
        for (const std::uint32_t width : {301u, 317u}) {
            const Bytes file = random_image(width, 251, bits, random);
            Bitmap* source = bitmap_from_bytes(file);
            const std::size_t pixel_bytes = bitmap_pixel_buffer_size(bitmap_width(*source), bitmap_height(*source));
            for (std::size_t i = 0; i < pixel_bytes; ++i) source->pixels[i] = static_cast<std::uint8_t>(random());
            Bitmap* clone = bitmap_clone(*source);
            EXPECT_EQ(Bytes(clone->file_bytes, clone->file_bytes + clone->file_size), file) << bits << "-bit, width " << width;
            EXPECT_EQ(std::memcmp(clone->pixels, source->pixels, pixel_bytes), 0) << bits << "-bit, width " << width;
            bitmap_free(clone);
            bitmap_free(source);
        }
}

// The cell of the pixel whose slots start at pixel, from the levels' definition.
std::size_t cell_of(const std::uint8_t* pixel) {
    return (quantize_level(pixel[SLOT_RED]) * LEVEL_COUNT + quantize_level(pixel[SLOT_GREEN])) * LEVEL_COUNT +
           quantize_level(pixel[SLOT_BLUE]);
}

TEST(FastPath, PaintLoopsMatchTheirDefinition) {
    // Random pixels and verdicts; counts on both sides of every vector step
    // and of a whole batch.
    std::mt19937 random(19);
    Bytes verdicts(CUBE_CELLS);
    for (std::uint8_t& verdict : verdicts) verdict = random() % 2 != 0 ? 255 : 0;
    for (const PaintLoop& implementation : paint_loop_implementations())
        for (std::size_t count = 0; count <= CELL_INDEX_BATCH + 17; count += count < 40 || count >= CELL_INDEX_BATCH - 17 ? 1 : 97) {
            const Bytes slots = random_bytes(count * SLOTS_PER_PIXEL, random);
            Bytes expected = slots;
            for (std::size_t i = 0; i < count; ++i) {
                std::uint8_t* pixel = expected.data() + i * SLOTS_PER_PIXEL;
                if (verdicts[cell_of(pixel)] != 0)
                    for (const std::size_t slot : {SLOT_RED, SLOT_GREEN, SLOT_BLUE}) pixel[slot] = 255;
            }

            // Exactly sized, so that the address sanitizer sees any access past the pixels.
            Bytes painted = slots;
            implementation.paint(painted.data(), count, verdicts.data());
            EXPECT_EQ(painted, expected) << implementation.name << ", " << count << " pixels";
        }
}

TEST(FastPath, SurveyLoopsFindTheCellOfEveryColour) {
    // Row green of red's slice holds blue 0 to 255, with fourth bytes that
    // must play no part. The least column and row that meet each cell are
    // its least blue and green: a pixel put in the wrong cell on either
    // side of a level's first value shows.
    for (const SurveyLoops& implementation : survey_loop_implementations()) {
        std::size_t mismatches = 0;
        Bytes row(256 * SLOTS_PER_PIXEL);
        for (std::uint32_t red = 0; red < 256; ++red) {
            std::vector<std::uint32_t> earliest_x(CUBE_CELLS, UINT32_MAX), earliest_y(CUBE_CELLS, 0);
            for (std::uint32_t green = 0; green < 256; ++green) {
                for (std::uint32_t blue = 0; blue < 256; ++blue) {
                    row[blue * 4 + SLOT_RED] = static_cast<std::uint8_t>(red);
                    row[blue * 4 + SLOT_GREEN] = static_cast<std::uint8_t>(green);
                    row[blue * 4 + SLOT_BLUE] = static_cast<std::uint8_t>(blue);
                    row[blue * 4 + SLOT_ALPHA] = static_cast<std::uint8_t>(red * 7 + green * 3 + blue);
                }
                implementation.meet(row.data(), 256, green, earliest_x.data(), earliest_y.data());
            }
            for (std::uint32_t green = 0; green < 256; ++green)
                for (std::uint32_t blue = 0; blue < 256; ++blue) {
                    const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                                                   static_cast<std::uint8_t>(blue), 0};
                    const std::size_t cell = cell_of(pixel);
                    const bool first_of_level = (blue == 0 || quantize_level(static_cast<std::uint8_t>(blue - 1)) != quantize_level(pixel[2])) &&
                                                (green == 0 || quantize_level(static_cast<std::uint8_t>(green - 1)) != quantize_level(pixel[1]));
                    if (first_of_level) mismatches += earliest_x[cell] != blue || earliest_y[cell] != green;
                }
        }
        EXPECT_EQ(mismatches, 0u) << implementation.name;
    }
}

TEST(FastPath, SurveyLoopsMatchTheirDefinitions) {
    // Pixels from a small palette, so that cells repeat within a row and
    // later pixels could undercut earlier ones; tables that start with
    // cells not met, met at column 0 and met somewhere along the row.
    std::mt19937 random(23);
    for (const SurveyLoops& implementation : survey_loop_implementations())
        for (const std::uint32_t width : awkward_widths()) {
            const std::string name = std::string(implementation.name) + ", width " + std::to_string(width);
            Bytes slots;
            for (const Rgba& pixel : palette_pixels(width, random))
                slots.insert(slots.end(), {pixel.red, pixel.green, pixel.blue, pixel.alpha});

            Bytes marked(CUBE_CELLS, 0), expected_marked(CUBE_CELLS, 0);
            for (std::size_t cell = 0; cell < CUBE_CELLS; cell += 7) marked[cell] = expected_marked[cell] = 1;
            implementation.mark(slots.data(), width, marked.data());
            for (std::size_t x = 0; x < width; ++x) expected_marked[cell_of(slots.data() + x * SLOTS_PER_PIXEL)] = 1;
            EXPECT_EQ(marked, expected_marked) << name;

            std::vector<std::uint32_t> earliest_x(CUBE_CELLS), earliest_y(CUBE_CELLS);
            for (std::uint32_t& x : earliest_x) {
                const std::uint32_t kind = below(3, random);
                x = kind == 0 ? UINT32_MAX : kind == 1 ? 0 : below(width + 1, random);
            }
            for (std::uint32_t& y : earliest_y) y = below(1000, random);
            std::vector<std::uint32_t> expected_x = earliest_x, expected_y = earliest_y;
            // The same row twice: the second meets every cell again at a
            // column no less than the first did, which must not count.
            const std::uint32_t first_y = 1000 + below(1000, random);
            for (const std::uint32_t y : {first_y, first_y + 1}) {
                implementation.meet(slots.data(), width, y, earliest_x.data(), earliest_y.data());
                for (std::uint32_t x = 0; x < width; ++x) {
                    const std::size_t cell = cell_of(slots.data() + std::size_t{x} * SLOTS_PER_PIXEL);
                    if (x < expected_x[cell]) {
                        expected_x[cell] = x;
                        expected_y[cell] = y;
                    }
                }
            }
            EXPECT_EQ(earliest_x, expected_x) << name;
            EXPECT_EQ(earliest_y, expected_y) << name;
        }
}

TEST(FastPath, PlainOnlyBuildTakesThePlainImplementationOfEveryLoop) {
    if (!PLAIN_IMPLEMENTATIONS_ONLY) GTEST_SKIP() << "built with the faster implementations";
    EXPECT_EQ(row_loop_implementations().size(), 1u);
    EXPECT_EQ(survey_loop_implementations().size(), 1u);
    EXPECT_EQ(paint_loop_implementations().size(), 1u);
    EXPECT_STREQ(row_loops().name, "plain");
    EXPECT_STREQ(survey_loops().name, "plain");
    EXPECT_STREQ(paint_loop().name, "plain");
}

}  // namespace
