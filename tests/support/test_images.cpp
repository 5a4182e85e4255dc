/*
 * Turns file bytes into a Bitmap, reads a Bitmap back as a flat list of colours, and supplies
 * colours placed by level, with 33 levels to a channel.
 */
#include "test_images.h"

#include <cstring>
#include <stdexcept>

#include "bmp_header.h"
#include "pixel_codec.h"
#include "platform/memory.h"

Bitmap* bitmap_from_bytes(const std::vector<std::uint8_t>& bytes) {
    const CheckedHeader checked = bitmap_read_header(bytes.data(), bytes.size());
    // Thrown before the buffer below is allocated, so a refused image leaves no buffer behind.
    if (failed(checked.failure)) throw std::invalid_argument(bitmap_failure_message(checked.failure.what).text);
    const BitmapHeader& header = checked.header;
    std::uint8_t* file_bytes = allocate_bytes(bytes.size());
    std::memcpy(file_bytes, bytes.data(), bytes.size());
    return bitmap_from_file_image(file_bytes, static_cast<std::uint32_t>(bytes.size()), header);
}

Rgba colour_in_triple(std::size_t triple, std::uint32_t shade) {
    constexpr std::size_t LEVELS = 33;
    // A prime that shares no factor with 33 * 33 * 33 numbers every triple once.
    const std::size_t cell = triple * 7919 % (LEVELS * LEVELS * LEVELS);
    // Level 0 spans 0 to 6, level 32 is 255 alone, and a level n between them spans 8n - 1 to 8n +
    // 6, as level 1 spans 7 to 14; the shade picks within the span.
    const auto value = [shade](std::size_t level) {
        if (level == 0) return static_cast<std::uint8_t>(shade % 7);
        if (level == LEVELS - 1) return std::uint8_t{255};
        return static_cast<std::uint8_t>(level * 8 - 1 + shade % 8);
    };
    // The cell is read as three base-33 digits: triple 1 gives cell 7919, levels 7, 8 and 32, and
    // with shade 0 the colour 55, 63, 255.
    return {value(cell / (LEVELS * LEVELS)), value(cell / LEVELS % LEVELS), value(cell % LEVELS),
            static_cast<std::uint8_t>(shade)};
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

const SharedPair& shared_pair() {
    // Built once, on the first call. Both colours lie in levels 1, 2 and 3 (7 to 14, 15 to 22, 23
    // to 30), so changing a channel past its span breaks the pair.
    static const SharedPair pair{bmp_filled(2, 2, {10, 20, 30}), bmp_filled(1, 3, {11, 21, 29}, 32),
                                 bmp_filled(2, 2, {255, 255, 255}), bmp_filled(1, 3, {255, 255, 255}, 32)};
    return pair;
}
