#include "pixel_codec.h"

#include <cstdint>
#include <new>

#include "pixel_rows.h"
#include "platform/memory.h"
#include "streaming_copy.h"

namespace {

void decode_rows(Bitmap& bitmap, RowConverter decode) {
    for_each_pixel_row(bitmap, [decode](const std::uint8_t* stored, std::uint8_t* slots, std::size_t count) {
        decode(stored, slots, count);
    });
}

}  // namespace

void bitmap_unpack(Bitmap& bitmap) {
    if (std::uint64_t{bitmap.width} * bitmap.height > SIZE_MAX / SLOTS_PER_PIXEL) throw std::bad_alloc();
    const std::size_t pixel_bytes = bitmap_pixel_buffer_size(bitmap.width, bitmap.height);
    bitmap.pixels = allocate_bytes(pixel_bytes);
    // A fresh buffer's pages come zeroed and in the cache (memory.h).
    if (pixel_bytes >= STREAMING_OUTPUT_BYTES && !bytes_are_fresh(bitmap.pixels)) {
        const StreamingRowLoops& streaming = streaming_row_loops();
        decode_rows(bitmap, bitmap.bits_per_pixel == 24 ? streaming.decode_24 : streaming.decode_32);
        if (streaming.streams) finish_streaming_stores();
    } else {
        decode_rows(bitmap, bitmap.bits_per_pixel == 24 ? row_loops().decode_24 : row_loops().decode_32);
    }
}

void bitmap_pack(Bitmap& bitmap) {
    const RowConverter encode = bitmap.bits_per_pixel == 24 ? row_loops().encode_24 : row_loops().encode_32;
    for_each_pixel_row(bitmap, [encode](std::uint8_t* stored, const std::uint8_t* slots, std::size_t count) {
        encode(slots, stored, count);
    });
}

Bitmap* bitmap_from_file_image(std::uint8_t* file_bytes, std::uint32_t file_size, const BitmapHeader& header) {
    // Nothing owns file_bytes yet, so a failed allocation must return null here rather than throw
    // past its release.
    auto* record = new (std::nothrow) Bitmap{};
    if (record == nullptr) {
        release_bytes(file_bytes);
        throw std::bad_alloc();
    }
    // From here bitmap_free releases the file image too, should unpacking
    // run out of memory.
    OwnedBitmap bitmap(record);
    bitmap->file_size = file_size;
    bitmap->file_bytes = file_bytes;
    bitmap->pixel_offset = header.pixel_offset;
    bitmap->width = header.width;
    bitmap->height = header.height;
    bitmap->bits_per_pixel = header.bits_per_pixel;
    // Needs the fields above: they give the buffer's size and the rows' positions.
    bitmap_unpack(*bitmap);
    return bitmap.release();
}
