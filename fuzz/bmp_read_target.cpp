// Fuzz target: arbitrary bytes as a file that bitmap_try_load has read,
// through exactly what it does next (the header checks, then decoding a copy
// of the file image), and back through packing. The header checks must give the
// answer their rules give, decoding must find each pixel where the file
// stores it, and an unchanged image must pack to the very bytes it came from.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bitmap/bitmap.h"
#include "bmp_header.h"
#include "fuzz_check.h"
#include "header_oracle.h"
#include "pixel_codec.h"
#include "platform/memory.h"

namespace {

void check_decoded(const Bitmap& image, const BitmapHeader& header, const std::uint8_t* data) {
    if (image.width == 0 || image.height == 0) return;
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint8_t* stored = data + stored_pixel_at(header, x, y);
            std::uint8_t red = 0, green = 0, blue = 0;
            bitmap_get_pixel(image, x, y, red, green, blue);
            FUZZ_CHECK(red == stored[2] && green == stored[1] && blue == stored[0],
                       "a pixel decodes from its blue, green and red bytes");
            const std::uint8_t alpha = image.pixels[bitmap_pixel_position(image, x, y) + SLOT_ALPHA];
            FUZZ_CHECK(alpha == (image.bits_per_pixel == 32 ? stored[3] : 0xFF),
                       "slot 3 holds the fourth byte of a 32-bit pixel, 255 in a 24-bit image");
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > UINT32_MAX) return 0;  // bitmap_try_load refuses such a file before reading it

    const CheckedHeader checked = bitmap_read_header(data, size);
    const BitmapFailureKind rejection = checked.failure.what;
    const BitmapHeader& header = checked.header;
    FUZZ_CHECK(rejection == expected_rejection(data, size), "the header checks give their rules' answer");
    if (rejection != BitmapFailureKind::none) return 0;  // bitmap_try_load releases the file image and gives it back
    const bool core = oracle_is_core(data);
    FUZZ_CHECK(header.pixel_offset == oracle_field(data, 10, 4) && header.width == oracle_field(data, 18, core ? 2 : 4) &&
                   header.bits_per_pixel == oracle_field(data, core ? 24 : 28, 2),
               "the header fields are read at their offsets");
    if (!fuzz_pixels_fit(header)) return 0;

    // bitmap_load hands its file image to bitmap_from_file_image; here it is
    // a copy of exactly the input's length, so a read past it is caught.
    std::uint8_t* file_bytes = allocate_bytes(size);
    std::memcpy(file_bytes, data, size);
    Bitmap* image = bitmap_from_file_image(file_bytes, static_cast<std::uint32_t>(size), header);
    FUZZ_CHECK(image->file_size == size && image->pixel_offset == header.pixel_offset &&
                   image->width == header.width && image->height == header.height &&
                   image->bits_per_pixel == header.bits_per_pixel,
               "the record takes the header's fields");
    check_decoded(*image, header, data);

    bitmap_pack(*image);
    FUZZ_CHECK(std::memcmp(image->file_bytes, data, size) == 0, "an unchanged image packs to the bytes it came from");
    bitmap_free(image);
    return 0;
}
