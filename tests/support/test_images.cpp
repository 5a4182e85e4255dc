#include "test_images.h"

#include <cstring>
#include <stdexcept>

#include "bmp_header.h"
#include "memory.h"
#include "pixel_codec.h"

Bitmap* bitmap_from_bytes(const std::vector<std::uint8_t>& bytes) {
    BitmapHeader header{};
    if (const char* rejection = bitmap_read_header(bytes.data(), bytes.size(), header))
        throw std::invalid_argument(rejection);
    std::uint8_t* file_bytes = allocate_bytes(bytes.size());
    std::memcpy(file_bytes, bytes.data(), bytes.size());
    return bitmap_from_file_image(file_bytes, static_cast<std::uint32_t>(bytes.size()), header);
}

std::vector<std::uint8_t> bmp_of(std::uint32_t width, std::uint32_t rows, const std::vector<Rgba>& pixels,
                                 std::uint16_t bits_per_pixel) {
    BmpLayout layout;
    layout.width = width;
    layout.rows = rows;
    layout.bits_per_pixel = bits_per_pixel;
    return make_bmp(layout, pixels);
}

std::vector<std::uint8_t> bmp_filled(std::uint32_t width, std::uint32_t rows, Rgba colour,
                                     std::uint16_t bits_per_pixel) {
    return bmp_of(width, rows, std::vector<Rgba>(std::size_t{width} * rows, colour), bits_per_pixel);
}

std::vector<std::uint8_t> with_field(std::vector<std::uint8_t> bytes, std::size_t offset, std::uint32_t value,
                                     int count) {
    for (int i = 0; i < count; ++i)
        bytes.at(offset + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

std::vector<Rgba> pixels_of(const Bitmap& bitmap) {
    std::vector<Rgba> pixels;
    for (std::uint32_t y = 0; y < bitmap_height(bitmap); ++y)
        for (std::uint32_t x = 0; x < bitmap_width(bitmap); ++x) {
            Rgba pixel{};
            bitmap_get_pixel(bitmap, x, y, pixel.red, pixel.green, pixel.blue);
            pixel.alpha = bitmap.pixels[bitmap_pixel_position(bitmap, x, y) + SLOT_ALPHA];
            pixels.push_back(pixel);
        }
    return pixels;
}
