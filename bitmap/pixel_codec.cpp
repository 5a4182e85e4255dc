#include "pixel_codec.h"

#include <cstdint>
#include <new>

#include "fatal.h"
#include "memory.h"

void bitmap_unpack(Bitmap& bitmap) {
    if (std::uint64_t{bitmap.width} * bitmap.height > SIZE_MAX / SLOTS_PER_PIXEL) fatal("Out of memory");
    const std::size_t pixel_bytes = bitmap_pixel_buffer_size(bitmap.width, bitmap.height);
    bitmap.pixels = allocate_bytes(pixel_bytes);
    for_each_pixel_byte(bitmap, unpack_pixel_byte);
    if (bitmap.bits_per_pixel == 24)
        for (std::size_t alpha = SLOT_ALPHA; alpha < pixel_bytes; alpha += SLOTS_PER_PIXEL) bitmap.pixels[alpha] = 0xFF;
}

void bitmap_pack(Bitmap& bitmap) { for_each_pixel_byte(bitmap, pack_pixel_byte); }

Bitmap* bitmap_from_file_image(std::uint8_t* file_bytes, std::uint32_t file_size, const BitmapHeader& header) {
    auto* bitmap = new (std::nothrow) Bitmap{};
    if (bitmap == nullptr) fatal("Out of memory");
    bitmap->file_size = file_size;
    bitmap->file_bytes = file_bytes;
    bitmap->pixel_offset = header.pixel_offset;
    bitmap->width = header.width;
    bitmap->height = header.height;
    bitmap->bits_per_pixel = header.bits_per_pixel;
    bitmap_unpack(*bitmap);
    return bitmap;
}
