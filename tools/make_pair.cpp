// make_pair FOLDER WIDTH ROWS: writes first.bmp (24-bit) and second.bmp
// (32-bit) of WIDTH x ROWS into FOLDER, to compare builds of the command on
// more than the samples. Their colours come from a fixed sequence, so the
// same arguments always give the same bytes, and the two images share about
// half their level triples.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <vector>

#include "bmp_maker.h"

namespace {

// Colours from a small palette, so that many level triples repeat; the two
// palettes overlap in part, so the second image meets the first one's
// triples in some places and not in others.
std::vector<Rgba> pixels(std::uint32_t width, std::uint32_t rows, std::uint32_t seed, std::uint32_t first_colour) {
    std::vector<Rgba> made;
    made.reserve(std::size_t{width} * rows);
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < std::size_t{width} * rows; ++i) {
        state = state * 1664525u + 1013904223u;  // a linear congruential step
        // One of 3000 of the 4096 colours whose channels are multiples of 16.
        const std::uint32_t colour = ((state >> 8) % 3000 + first_colour) % 4096;
        made.push_back({static_cast<std::uint8_t>(colour % 16 * 16), static_cast<std::uint8_t>(colour / 16 % 16 * 16),
                        static_cast<std::uint8_t>(colour / 256 * 16), static_cast<std::uint8_t>(state >> 24)});
    }
    return made;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_pair FOLDER WIDTH ROWS\n");
        return 1;
    }
    try {
        const std::filesystem::path folder = argv[1];
        const auto width = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
        const auto rows = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
        write_file_bytes(folder / "first.bmp", bmp_of(width, rows, pixels(width, rows, 2, 0), 24));
        write_file_bytes(folder / "second.bmp", bmp_of(width, rows, pixels(width, rows, 7, 1500), 32));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_pair: %s\n", error.what());
        return 1;
    }
    return 0;
}
