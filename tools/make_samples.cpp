// Writes the sample pair of examples/: sky.bmp (24-bit) and sea.bmp
// (32-bit). Both have bands of blue, some of them in the same levels, and
// each has colours of its own: the sun and a cloud in the sky, an island
// and a red boat on the sea, whose white sail it shares with the cloud.
//
//   make_samples FOLDER
#include <cstdio>
#include <exception>
#include <filesystem>
#include <vector>

#include "bmp_maker.h"

namespace {

constexpr std::uint32_t WIDTH = 48;
constexpr std::uint32_t ROWS = 32;

bool inside_circle(std::uint32_t x, std::uint32_t y, int centre_x, int centre_y, int radius) {
    const int dx = static_cast<int>(x) - centre_x;
    const int dy = static_cast<int>(y) - centre_y;
    return dx * dx + dy * dy <= radius * radius;
}

// Rows are stored bottom-up: row 0 is the bottom of the picture.
std::vector<Rgba> sky() {
    const Rgba bands[] = {{200, 230, 255}, {160, 210, 250}, {120, 185, 240}, {80, 160, 230}, {40, 120, 210}, {20, 80, 180}};
    std::vector<Rgba> pixels;
    for (std::uint32_t y = 0; y < ROWS; ++y)
        for (std::uint32_t x = 0; x < WIDTH; ++x) {
            Rgba pixel = bands[y * 6 / ROWS];
            if (inside_circle(x, y, 36, 23, 6)) pixel = {255, 210, 40};
            if (inside_circle(x, y, 12, 16, 4) || inside_circle(x, y, 17, 17, 5) || inside_circle(x, y, 22, 16, 4))
                pixel = {255, 255, 255};
            pixels.push_back(pixel);
        }
    return pixels;
}

std::vector<Rgba> sea() {
    const Rgba bands[] = {{10, 40, 90}, {20, 60, 130}, {20, 80, 180}, {40, 120, 210}, {80, 160, 230}, {120, 185, 240}};
    std::vector<Rgba> pixels;
    for (std::uint32_t y = 0; y < ROWS; ++y)
        for (std::uint32_t x = 0; x < WIDTH; ++x) {
            Rgba pixel = bands[y * 6 / ROWS];
            if (inside_circle(x, y, 10, 8, 7) && y >= 8) pixel = {60, 150, 60};
            const std::uint32_t hull_inset = y >= 10 && y < 13 ? 12 - y : 99;
            if (x >= 30 + hull_inset && x + hull_inset < 42) pixel = {200, 30, 30};
            if (x == 36 && y >= 13 && y < 23) pixel = {90, 60, 30};
            if (x > 36 && y >= 14 && y < 22 && (x - 36) * 3 <= (22 - y) * 2) pixel = {255, 255, 255};
            pixels.push_back(pixel);
        }
    return pixels;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples FOLDER\n");
        return 1;
    }
    try {
        const std::filesystem::path folder = argv[1];
        write_file_bytes(folder / "sky.bmp", bmp_of(WIDTH, ROWS, sky(), 24));
        write_file_bytes(folder / "sea.bmp", bmp_of(WIDTH, ROWS, sea(), 32));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_samples: %s\n", error.what());
        return 1;
    }
    return 0;
}
