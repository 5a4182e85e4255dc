/*
 * Builds a BMP file in memory from a layout and its pixels, and reads and writes whole files. The
 * shorter builders all lead to make_bmp, which sizes the buffer from the same offset and row size
 * functions that callers can use to find a pixel, then fills in headers, masks, rows and trailing
 * bytes. The layout is not checked for sense, so a header that contradicts the content can be made
 * on purpose, through the layout or afterwards with with_field.
 */
#include "bmp_maker.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

constexpr std::uint32_t FILE_HEADER_SIZE = 14;
// 14 bytes of file header and 40 of info header come before the masks.
constexpr std::uint32_t MASKS_AT = 54;
constexpr std::uint32_t MASKS_SIZE = 16;
constexpr std::uint32_t CORE_HEADER_SIZE = 12;

// Lowest byte first. The offset is not checked, so the buffer must already reach past the field.
void put_le(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// With a 40-byte header the masks follow it and move the end from 54 to 70; a 108-byte header ends
// at 122 and already contains them.
std::uint32_t headers_end(const BmpLayout& layout) {
    std::uint32_t end = FILE_HEADER_SIZE + layout.info_header_size;
    if (layout.compression == 3) end = std::max(end, MASKS_AT + MASKS_SIZE);
    return end;
}

std::uint32_t stored_bytes_per_pixel(const BmpLayout& layout) { return layout.bits_per_pixel == 24 ? 3 : 4; }

}  // namespace

// Each channel steps by an odd number modulo 256, so its values repeat only after 256 pixels.
// Pixel 0 is red 5, green 60, blue 200, alpha 1; pixel 1 is 42, 151, 253, 18.
std::vector<Rgba> distinct_pixels(std::size_t count) {
    std::vector<Rgba> pixels;
    for (std::size_t i = 0; i < count; ++i)
        pixels.push_back({static_cast<std::uint8_t>(i * 37 + 5), static_cast<std::uint8_t>(i * 91 + 60),
                          static_cast<std::uint8_t>(i * 53 + 200), static_cast<std::uint8_t>(i * 17 + 1)});
    return pixels;
}

BmpLayout bmp_layout(std::uint32_t width, std::uint32_t rows, std::uint16_t bits_per_pixel) {
    BmpLayout layout;
    layout.width = width;
    layout.rows = rows;
    layout.bits_per_pixel = bits_per_pixel;
    return layout;
}

std::uint32_t bmp_pixel_array_offset(const BmpLayout& layout) { return headers_end(layout) + layout.gap; }

std::uint32_t bmp_stored_row_size(const BmpLayout& layout) {
    const std::uint32_t bytes = layout.width * stored_bytes_per_pixel(layout);
    // Rows are rounded up to a multiple of 4 bytes: 3 pixels at 24 bits take 9 bytes, stored as
    // 12.
    return (bytes + 3) / 4 * 4;
}

std::vector<std::uint8_t> make_bmp(const BmpLayout& layout, const std::vector<Rgba>& pixels) {
    // The row loop below indexes pixels without a check, so the count must match exactly.
    if (pixels.size() != std::size_t{layout.width} * layout.rows) throw std::invalid_argument("make_bmp: pixel count");
    const std::uint32_t offset = bmp_pixel_array_offset(layout);
    const std::uint32_t row_size = bmp_stored_row_size(layout);
    const std::uint32_t pixel_bytes = layout.width * stored_bytes_per_pixel(layout);
    std::uint32_t array_size = row_size * layout.rows;
    // Two such 12-byte rows with 9 pixel bytes take 24 bytes, or 21 when the last goes without its
    // padding.
    if (!layout.last_row_padded && layout.rows > 0) array_size -= row_size - pixel_bytes;

    std::vector<std::uint8_t> bytes(offset + array_size, 0);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(headers_end(layout)),
              bytes.begin() + static_cast<std::ptrdiff_t>(offset), layout.gap_byte);
    bytes[0] = 'B';
    bytes[1] = 'M';
    const auto file_size = static_cast<std::uint32_t>(bytes.size() + layout.trailing.size());
    put_le(bytes, 2, layout.file_size_field.value_or(file_size), 4);
    put_le(bytes, 10, offset, 4);
    put_le(bytes, 14, layout.info_header_size, 4);
    // Minus the row count in two's complement: 2 rows give 0xFFFFFFFE, of which the core header
    // keeps the low 16 bits, 0xFFFE.
    const std::uint32_t stored_height = layout.top_down ? 0u - layout.rows : layout.rows;
    if (layout.info_header_size == CORE_HEADER_SIZE) {
        // The old core header: 16-bit width and height, then planes and depth.
        put_le(bytes, 18, layout.width, 2);
        put_le(bytes, 20, stored_height, 2);
        put_le(bytes, 22, 1, 2);
        put_le(bytes, 24, layout.bits_per_pixel, 2);
    } else {
        put_le(bytes, 18, layout.width, 4);
        put_le(bytes, 22, stored_height, 4);
        put_le(bytes, 26, 1, 2);
        put_le(bytes, 28, layout.bits_per_pixel, 2);
        put_le(bytes, 30, layout.compression, 4);
        put_le(bytes, 34, array_size, 4);
        put_le(bytes, 38, 2835, 4);  // 72 dots per inch
        put_le(bytes, 42, 2835, 4);
    }
    // The masks match the order the pixel loop stores, blue in the lowest byte and alpha in the
    // highest.
    if (layout.compression == 3) {
        put_le(bytes, MASKS_AT, 0x00FF0000, 4);
        put_le(bytes, MASKS_AT + 4, 0x0000FF00, 4);
        put_le(bytes, MASKS_AT + 8, 0x000000FF, 4);
        put_le(bytes, MASKS_AT + 12, 0xFF000000, 4);
    }

    // Rows are stored in the order given, whatever top_down says: it changes only the sign of the
    // height.
    for (std::uint32_t row = 0; row < layout.rows; ++row) {
        const std::size_t row_start = offset + std::size_t{row} * row_size;
        for (std::uint32_t column = 0; column < layout.width; ++column) {
            const Rgba& pixel = pixels[std::size_t{row} * layout.width + column];
            std::uint8_t* out = bytes.data() + row_start + std::size_t{column} * stored_bytes_per_pixel(layout);
            out[0] = pixel.blue;
            out[1] = pixel.green;
            out[2] = pixel.red;
            if (stored_bytes_per_pixel(layout) == 4) out[3] = pixel.alpha;
        }
        // The test against the buffer's end matters for a last row without padding, whose padding
        // would lie past it.
        for (std::size_t pad = row_start + pixel_bytes; pad < row_start + row_size && pad < bytes.size(); ++pad)
            bytes[pad] = layout.padding_byte;
    }
    bytes.insert(bytes.end(), layout.trailing.begin(), layout.trailing.end());
    return bytes;
}

std::vector<std::uint8_t> bmp_of(std::uint32_t width, std::uint32_t rows, const std::vector<Rgba>& pixels,
                                 std::uint16_t bits_per_pixel) {
    return make_bmp(bmp_layout(width, rows, bits_per_pixel), pixels);
}

std::vector<std::uint8_t> bmp_filled(std::uint32_t width, std::uint32_t rows, Rgba colour,
                                     std::uint16_t bits_per_pixel) {
    return bmp_of(width, rows, std::vector<Rgba>(std::size_t{width} * rows, colour), bits_per_pixel);
}

std::vector<std::uint8_t> with_field(std::vector<std::uint8_t> bytes, std::size_t offset, std::uint32_t value,
                                     int count) {
    // Unlike put_le, at() throws std::out_of_range for a field that passes the end.
    for (int i = 0; i < count; ++i)
        bytes.at(offset + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

void write_file_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so the check after it also catches a write that
    // fails only then.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string read_file_text(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = read_file_bytes(path);
    return {bytes.begin(), bytes.end()};
}
