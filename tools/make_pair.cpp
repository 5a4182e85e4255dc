// Writes a pair of images of any size whose colours overlap in part, to
// compare two builds of the command on more than the samples:
// first.bmp (24-bit) and second.bmp (32-bit, with a varying fourth byte).
// The same size always gives the same bytes.
//
//   make_pair FOLDER WIDTH ROWS
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <random>
#include <vector>

#include "bmp_maker.h"

namespace {

// Palettes of 4096 colours: the second takes every other colour of the
// first and random ones between, so the images share some level triples
// and not others.
std::vector<Rgba> pixels(std::uint32_t width, std::uint32_t rows, bool second) {
    std::mt19937 random(2026);
    std::vector<Rgba> palette(4096);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const auto bits = static_cast<std::uint32_t>(random());
        const auto other = static_cast<std::uint32_t>(random());
        palette[i] = Rgba{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                          static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
        if (second && i % 2 == 1)
            palette[i] = Rgba{static_cast<std::uint8_t>(other), static_cast<std::uint8_t>(other >> 8),
                              static_cast<std::uint8_t>(other >> 16), static_cast<std::uint8_t>(other >> 24)};
    }
    std::mt19937 pick(second ? 2 : 1);
    std::vector<Rgba> chosen(std::size_t{width} * rows);
    for (Rgba& pixel : chosen) pixel = palette[pick() % palette.size()];
    return chosen;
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
        write_file_bytes(folder / "first.bmp", bmp_of(width, rows, pixels(width, rows, false), 24));
        write_file_bytes(folder / "second.bmp", bmp_of(width, rows, pixels(width, rows, true), 32));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_pair: %s\n", error.what());
        return 1;
    }
    return 0;
}
