// Building BMP files byte by byte, for tests, samples, benchmarks and fuzz
// seeds. It writes every layout the command must carry through unchanged,
// and knows nothing of the project's own code, so that a fault in the
// reader cannot hide itself by being shared with the fixtures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct Rgba {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    std::uint8_t alpha = 255;

    friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct BmpLayout {
    std::uint32_t width = 1;
    std::uint32_t rows = 1;
    std::uint16_t bits_per_pixel = 24;
    bool top_down = false;                 // height stored as minus the row count
    // 40, 108 or 124: the fields sit at the same offsets. 12: the old core
    // header, with 16-bit width and height at 18 and 20 and the depth at 24,
    // and the pixels from byte 26 on.
    std::uint32_t info_header_size = 40;
    std::uint32_t compression = 0;         // 3: colour masks at byte 54
    std::uint32_t gap = 0;                 // extra bytes before the pixel array
    std::uint8_t gap_byte = 0xA5;
    std::uint8_t padding_byte = 0;         // fills the end of each row
    bool last_row_padded = true;           // false: the file ends at the last pixel byte
    std::vector<std::uint8_t> trailing;    // bytes after the pixel array
    std::optional<std::uint32_t> file_size_field;  // default: the real length
};

// The plain layout of width x rows pixels at a depth; callers change the
// fields their case is about.
BmpLayout bmp_layout(std::uint32_t width, std::uint32_t rows, std::uint16_t bits_per_pixel = 24);

// pixels holds rows * width pixels, row 0 (the first stored) first. Depths
// other than 24 and 32 get rows of 4 bytes a pixel, filled from the pixels'
// first bytes, so that they look plausible to a reader.
std::vector<std::uint8_t> make_bmp(const BmpLayout& layout, const std::vector<Rgba>& pixels);

// An image of width x rows pixels in the plain layout, row 0 (the first
// stored) first.
std::vector<std::uint8_t> bmp_of(std::uint32_t width, std::uint32_t rows, const std::vector<Rgba>& pixels,
                                 std::uint16_t bits_per_pixel = 24);

// An image whose every pixel is the same colour.
std::vector<std::uint8_t> bmp_filled(std::uint32_t width, std::uint32_t rows, Rgba colour,
                                     std::uint16_t bits_per_pixel = 24);

// bytes with the count-byte little-endian field at offset set to value: a
// header made wrong on purpose.
std::vector<std::uint8_t> with_field(std::vector<std::uint8_t> bytes, std::size_t offset, std::uint32_t value,
                                     int count = 4);

// count pixels whose neighbours differ in every channel, alpha included, so
// that a byte taken from the wrong place shows.
std::vector<Rgba> distinct_pixels(std::size_t count);

// The offset at which make_bmp puts the pixel array, and its row size.
std::uint32_t bmp_pixel_array_offset(const BmpLayout& layout);
std::uint32_t bmp_stored_row_size(const BmpLayout& layout);

// Whole-file helpers that throw std::runtime_error on failure.
void write_file_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path);
std::string read_file_text(const std::filesystem::path& path);
