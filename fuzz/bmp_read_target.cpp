// Fuzz target: arbitrary bytes as a file that bitmap_load has read, through
// exactly what it does next (the header checks, then decoding a copy of the
// file image), and back through packing. The header checks must give the
// answer their rules give, decoding must find each pixel where the file
// stores it, and an unchanged image must pack to the very bytes it came from.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bitmap.h"
#include "bmp_header.h"
#include "fuzz_check.h"
#include "memory.h"
#include "pixel_codec.h"

namespace {

std::uint32_t field(const std::uint8_t* bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

// The answer of the header checks, written out on its own from the rules
// they follow, in the order they are tested.
const char* expected_rejection(const std::uint8_t* bytes, std::size_t size) {
    if (size < 2 || bytes[0] != 'B' || bytes[1] != 'M') return "Invalid file type";
    if (size < 18) return "Truncated file";
    // The old 12-byte core header has 16-bit sizes and its depth at 24.
    const std::uint32_t info_size = field(bytes, 14, 4);
    const bool core = info_size == 12;
    const std::size_t fields_end = core ? 26 : 30;
    if (size < fields_end) return "Truncated file";
    const std::uint32_t depth = core ? field(bytes, 24, 2) : field(bytes, 28, 2);
    if (depth != 24 && depth != 32) return "Invalid file depth";
    const std::uint32_t width = core ? field(bytes, 18, 2) : field(bytes, 18, 4);
    const std::uint32_t height = core ? field(bytes, 20, 2) : field(bytes, 22, 4);
    if (width >= 0x80000000u || height == 0x80000000u) return "Invalid image size";
    const std::uint64_t offset = field(bytes, 10, 4);
    if (offset < 14 + std::uint64_t{info_size} || offset < fields_end) return "Invalid pixel offset";
    const std::uint64_t rows = height > 0x80000000u ? 0x100000000u - std::uint64_t{height} : height;
    if (width == 0 || rows == 0) return nullptr;
    // At most 2^31 - 2 further rows of at most 2^33 - 4 bytes, the offset and
    // one row of pixels: below 2^64, so the sum cannot wrap.
    const std::uint64_t row_size = (std::uint64_t{depth} * width + 31) / 32 * 4;
    const std::uint64_t end = offset + (rows - 1) * row_size + std::uint64_t{width} * (depth / 8);
    return end > size ? "Truncated file" : nullptr;
}

bool same_answer(const char* a, const char* b) {
    return a == nullptr || b == nullptr ? a == b : std::strcmp(a, b) == 0;
}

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
    if (size > UINT32_MAX) return 0;  // bitmap_load refuses such a file before reading it

    BitmapHeader header{};
    const char* rejection = bitmap_read_header(data, size, header);
    FUZZ_CHECK(same_answer(rejection, expected_rejection(data, size)), "the header checks give their rules' answer");
    if (rejection != nullptr) return 0;  // bitmap_load reports it and ends the process
    const bool core = field(data, 14, 4) == 12;
    FUZZ_CHECK(header.pixel_offset == field(data, 10, 4) && header.width == field(data, 18, core ? 2 : 4) &&
                   header.bits_per_pixel == field(data, core ? 24 : 28, 2),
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
