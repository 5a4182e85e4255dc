/*
 * Makes two images of random pixels whose palettes share half their colours, and writes them as
 * BMP files. The generators have fixed seeds, so the same size and depths give the same files on
 * every run.
 */
#include "image_pair.h"

#include <random>

namespace {

constexpr int PALETTE_SIZE = 4096;

std::vector<Rgba> palette(int which_image) {
    // Colours 0 to 6143 of one sequence: the first image takes 0 to 4095,
    // the second 2048 to 6143.
    std::mt19937 random(12345);
    std::vector<Rgba> colours;
    for (int i = 0; i < PALETTE_SIZE * 3 / 2; ++i) {
        const auto value = random();
        // One 32-bit draw supplies all four channels, alpha included.
        colours.push_back({static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                           static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
    }
    // Colours 2048 to 4095 fall in both palettes.
    const auto first = colours.begin() + (which_image == 0 ? 0 : PALETTE_SIZE / 2);
    return {first, first + PALETTE_SIZE};
}

}  // namespace

std::vector<Rgba> image_pair_pixels(std::uint32_t width, std::uint32_t rows, int which_image) {
    const std::vector<Rgba> colours = palette(which_image);
    // Seeds 1 and 2 for images 0 and 1, so the two pick their pixels in different orders.
    std::mt19937 random(static_cast<std::uint32_t>(which_image + 1));
    std::vector<Rgba> pixels(std::size_t{width} * rows);
    for (Rgba& pixel : pixels) pixel = colours[random() % PALETTE_SIZE];
    return pixels;
}

void write_image_pair(const std::filesystem::path& folder, std::uint32_t width, std::uint32_t rows,
                      std::uint16_t first_bits_per_pixel, std::uint16_t second_bits_per_pixel) {
    // The folder must exist already: opening the file does not create it, and write_file_bytes
    // then throws.
    write_file_bytes(folder / "first.bmp", bmp_of(width, rows, image_pair_pixels(width, rows, 0), first_bits_per_pixel));
    write_file_bytes(folder / "second.bmp", bmp_of(width, rows, image_pair_pixels(width, rows, 1), second_bits_per_pixel));
}
