// make_pair FOLDER WIDTH ROWS: writes first.bmp (24-bit) and second.bmp
// (32-bit) of WIDTH x ROWS into FOLDER, the benchmarks' pair at two depths,
// to compare builds of the command on more than the samples. The same
// arguments always give the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "image_pair.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_pair FOLDER WIDTH ROWS\n");
        return 1;
    }
    try {
        const auto width = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
        const auto rows = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
        write_image_pair(argv[1], width, rows, 24, 32);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_pair: %s\n", error.what());
        return 1;
    }
    return 0;
}
