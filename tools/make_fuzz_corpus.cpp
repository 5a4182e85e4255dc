// Writes the seed corpus of the fuzz targets: FOLDER/bmp_read holds single
// BMP files, well formed and broken; FOLDER/run holds pairs of well-formed
// files in the fuzz pair form. The files are small and always the same, so
// the corpus in fuzz/corpus can be made again at will:
//
//   make_fuzz_corpus fuzz/corpus
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bmp_maker.h"
#include "fuzz_pair.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Padding that is not zero, so that a reader that takes it for pixels shows.
BmpLayout layout_of(std::uint32_t width, std::uint32_t rows, std::uint16_t bits_per_pixel) {
    BmpLayout layout = bmp_layout(width, rows, bits_per_pixel);
    layout.padding_byte = 0xEE;
    return layout;
}

// The pixel count comes from the layout itself, so the two cannot disagree. The cast makes the
// product a std::size_t before it can wrap in 32 bits.
Bytes image(const BmpLayout& layout) { return make_bmp(layout, distinct_pixels(std::size_t{layout.width} * layout.rows)); }

// Applies the change to a copy and builds the image only afterwards, so a changed width or row
// count also changes how many pixels are made, and the caller's base can serve for the next seed.
Bytes changed(const BmpLayout& layout, const std::function<void(BmpLayout&)>& change) {
    BmpLayout changed_layout = layout;
    change(changed_layout);
    return image(changed_layout);
}

// The count must not exceed bytes.size(): nothing checks it, and the end iterator would lie
// outside the vector.
Bytes first_bytes(const Bytes& bytes, std::size_t count) { return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count)}; }

void write_bmp_read_seeds(const fs::path& folder) {
    auto seed = [&](const std::string& name, const Bytes& bytes) { write_file_bytes(folder / (name + ".bmp"), bytes); };
    for (const std::uint16_t bits : {std::uint16_t{24}, std::uint16_t{32}}) {
        // The depth starts each name, which keeps the files of the two passes apart.
        const std::string depth = std::to_string(bits) + "bit";
        // Widths 0 to 5 meet each possible row padding: at 24 bits the rows hold 0, 3, 6, 9, 12
        // and 15 bytes and need 0, 1, 2, 3, 0 and 1 more to reach a multiple of 4. Rows at 32 bits
        // need none.
        for (std::uint32_t width = 0; width <= 5; ++width)
            seed(depth + "-width" + std::to_string(width), image(layout_of(width, 2, bits)));
        const BmpLayout base = layout_of(3, 2, bits);
        seed(depth + "-top-down", changed(base, [](BmpLayout& l) { l.top_down = true; }));
        seed(depth + "-gap-and-trailing-bytes", changed(base, [](BmpLayout& l) {
                 l.gap = 7;
                 l.trailing = {1, 2, 3, 4, 5};
             }));
        seed(depth + "-core-header", changed(base, [](BmpLayout& l) { l.info_header_size = 12; }));
        seed(depth + "-header-108", changed(base, [](BmpLayout& l) { l.info_header_size = 108; }));
    }
    const BmpLayout base = layout_of(3, 2, 24);
    seed("24bit-no-rows", changed(base, [](BmpLayout& l) { l.rows = 0; }));
    seed("24bit-last-row-unpadded", changed(base, [](BmpLayout& l) { l.last_row_padded = false; }));
    seed("24bit-wrong-size-field", changed(base, [](BmpLayout& l) { l.file_size_field = 1; }));
    // Compression 3 is BI_BITFIELDS, which goes with 16 or 32 bits per pixel, so the depth of the
    // 24-bit base has to change with it.
    seed("32bit-header-124-masks", changed(base, [](BmpLayout& l) {
             l.bits_per_pixel = 32;
             l.info_header_size = 124;
             l.compression = 3;
         }));

    // The seeds below patch or cut copies of these bytes. The fields are little-endian: pixel
    // offset at 10, info header size at 14, width at 18, height at 22, bit depth at 28.
    const Bytes valid = image(base);
    seed("broken-empty", {});
    seed("broken-one-byte", {'B'});
    seed("broken-signature-only", {'B', 'M'});
    // The two-byte bit depth takes up bytes 28 and 29, so 29 bytes end in the middle of it.
    seed("broken-29-bytes", first_bytes(valid, 29));
    seed("broken-lower-case-signature", with_field(valid, 0, 'b' | 'm' << 8, 2));
    seed("broken-pixels-cut-short", first_bytes(valid, valid.size() - 1));
    // The height field claims 3 rows where the file stores 2.
    seed("broken-one-row-too-many", with_field(valid, 22, 3));
    seed("broken-pixel-offset-past-end", with_field(valid, 10, 0xFFFFFFF0u));
    seed("broken-huge-width", with_field(valid, 18, 0x7FFFFFFFu));
    seed("broken-huge-height", with_field(valid, 22, 0x7FFFFFFFu));
    // As a signed number this is -2147483647: the minus sign means top-down, and the row count is
    // still huge.
    seed("broken-huge-top-down-height", with_field(valid, 22, 0x80000001u));
    seed("broken-negative-width", with_field(valid, 18, 0xFFFFFFFFu));
    // This is -2147483648, whose magnitude does not fit a signed 32-bit number, so plain negation
    // overflows.
    seed("broken-height-0x80000000", with_field(valid, 22, 0x80000000u));
    // With one side zero there are no pixels, however large the other side is.
    seed("empty-width0-huge-height", with_field(with_field(valid, 18, 0), 22, 0x7FFFFFFFu));
    seed("empty-huge-width-height0", with_field(with_field(valid, 18, 0x7FFFFFFFu), 22, 0));
    seed("broken-pixel-offset-zero", with_field(valid, 10, 0));
    // Offset 29 points at the second byte of the bit depth.
    seed("broken-pixel-offset-in-the-fields-read", with_field(valid, 10, 29));
    seed("broken-info-header-past-the-pixels", with_field(valid, 14, 41));
    seed("broken-info-header-size-that-would-wrap", with_field(valid, 14, 0xFFFFFFF0u));
    // A core header ends at 14 + 12 = 26, so pixels at 25 would overlap its last byte.
    seed("broken-core-header-pixel-offset-25", with_field(changed(base, [](BmpLayout& l) { l.info_header_size = 12; }), 10, 25));
    // Offset 30 is the first byte after the bit depth.
    seed("24bit-info-header-0-pixels-at-30", with_field(with_field(valid, 14, 0), 10, 30));
    // Here the depth is set in the layout before the file is built, not patched into finished
    // bytes.
    for (const int bits : {0, 1, 8, 16, 25, 64})
        seed("broken-depth" + std::to_string(bits), changed(base, [bits](BmpLayout& l) { l.bits_per_pixel = static_cast<std::uint16_t>(bits); }));
}

void write_run_seeds(const fs::path& folder) {
    auto seed = [&](const std::string& name, const Bytes& first, const Bytes& second) {
        write_file_bytes(folder / (name + ".pair"), fuzz_pair_join(first, second));
    };
    // Colours that share levels and colours that do not, pure white, and the
    // level edges 6 and 7, 254 and 255.
    const std::vector<Rgba> first = {{10, 20, 30}, {200, 100, 50}, {0, 0, 0}, {90, 90, 90}, {255, 255, 255}, {6, 6, 6}};
    // Six pixels, as in first, so either list fills a 3x2, 2x3, 6x1 or 1x6 layout. The fourth
    // value differs from pixel to pixel, and white occurs in both lists.
    const std::vector<Rgba> second = {{7, 7, 7, 1}, {255, 255, 255, 2}, {9, 17, 29, 3}, {201, 98, 52, 4}, {254, 254, 254, 5}, {3, 0, 5, 6}};

    BmpLayout padded = layout_of(3, 2, 24);
    padded.padding_byte = 0xC3;
    BmpLayout gapped = layout_of(2, 3, 32);
    gapped.gap = 5;
    gapped.trailing = {0xDE, 0xAD};
    seed("mixed-depths-and-layouts", make_bmp(padded, first), make_bmp(gapped, second));

    BmpLayout top_down = layout_of(6, 1, 32);
    top_down.top_down = true;
    seed("top-down-and-bottom-up", make_bmp(top_down, second), make_bmp(layout_of(1, 6, 24), first));

    const Bytes same = make_bmp(layout_of(3, 2, 32), second);
    seed("same-image-twice", same, same);
    seed("disjoint", image(layout_of(5, 3, 24)), make_bmp(layout_of(1, 1, 32), {{1, 1, 1}}));
    // This pair and the next cover both ways to be empty, zero width and zero rows, once on each
    // side.
    seed("first-without-pixels", image(layout_of(0, 4, 24)), make_bmp(padded, first));
    seed("second-without-rows", make_bmp(padded, first), image(layout_of(4, 0, 32)));
    BmpLayout core = layout_of(2, 3, 24);
    core.info_header_size = 12;
    seed("core-header-and-masks", make_bmp(core, first), make_bmp(gapped, second));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_corpus FOLDER\n");
        return 1;
    }
    try {
        const fs::path folder = argv[1];
        // Existing folders are no error here, so the tool can run again over an earlier corpus.
        fs::create_directories(folder / "bmp_read");
        fs::create_directories(folder / "run");
        write_bmp_read_seeds(folder / "bmp_read");
        write_run_seeds(folder / "run");
    } catch (const std::exception& error) {
        // Seeds written before the failure stay in the folder; the exit code 1 tells that the
        // corpus may be incomplete.
        std::fprintf(stderr, "make_fuzz_corpus: %s\n", error.what());
        return 1;
    }
    return 0;
}
