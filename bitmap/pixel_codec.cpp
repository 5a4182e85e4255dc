#include "pixel_codec.h"

#include <cstdint>
#include <new>

#include "memory.h"
#include "pixel_rows.h"
#include "streaming_copy.h"

namespace {

const RowCodec& codec_for_output_of(std::size_t bytes) {
    return bytes >= STREAMING_OUTPUT_BYTES ? streaming_row_codec() : row_codec();
}

}  // namespace

void bitmap_unpack(Bitmap& bitmap) {
    if (std::uint64_t{bitmap.width} * bitmap.height > SIZE_MAX / SLOTS_PER_PIXEL) throw std::bad_alloc();
    const std::size_t pixel_bytes = bitmap_pixel_buffer_size(bitmap.width, bitmap.height);
    bitmap.pixels = allocate_bytes(pixel_bytes);
    // A fresh buffer's pages come zeroed and in the cache (memory.h).
    const RowCodec& codec = bytes_are_fresh(bitmap.pixels) ? row_codec() : codec_for_output_of(pixel_bytes);
    const RowConverter decode = bitmap.bits_per_pixel == 24 ? codec.decode_24 : codec.decode_32;
    for_each_pixel_row(bitmap, [decode](const std::uint8_t* stored, std::uint8_t* slots, std::size_t count) {
        decode(stored, slots, count);
    });
    if (codec.streams) finish_streaming_stores();
}

void bitmap_pack(Bitmap& bitmap) {
    const RowCodec& codec = codec_for_output_of(bitmap.file_size);
    const RowConverter encode = bitmap.bits_per_pixel == 24 ? codec.encode_24 : codec.encode_32;
    for_each_pixel_row(bitmap, [encode](std::uint8_t* stored, const std::uint8_t* slots, std::size_t count) {
        encode(slots, stored, count);
    });
    if (codec.streams) finish_streaming_stores();
}

Bitmap* bitmap_from_file_image(std::uint8_t* file_bytes, std::uint32_t file_size, const BitmapHeader& header) {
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
    bitmap_unpack(*bitmap);
    return bitmap.release();
}
