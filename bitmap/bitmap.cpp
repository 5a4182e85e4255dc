#include "bitmap/bitmap.h"

#include <cstring>

#include "platform/memory.h"
#include "streaming_copy.h"

namespace {

// Neither copy is read again before painting walks the whole pixel buffer
// and packing the whole file image, both far larger than the caches:
// streaming stores spare reading the destination in first, unless it is
// fresh from the system, whose zeroed pages are in the cache already.
void copy_into_new_buffer(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
    if (bytes_are_fresh(to))
        std::memcpy(to, from, count);
    else
        copy_streaming(to, from, count);
}

}  // namespace

Bitmap* bitmap_clone(const Bitmap& source) {
    OwnedBitmap clone(new Bitmap(source));
    // Null until allocated, so that running out of memory frees only what was had.
    clone->file_bytes = nullptr;
    clone->pixels = nullptr;

    clone->file_bytes = allocate_bytes(source.file_size);
    copy_into_new_buffer(clone->file_bytes, source.file_bytes, source.file_size);

    const std::size_t pixel_bytes = bitmap_pixel_buffer_size(bitmap_width(source), bitmap_height(source));
    clone->pixels = allocate_bytes(pixel_bytes);
    copy_into_new_buffer(clone->pixels, source.pixels, pixel_bytes);
    return clone.release();
}

void bitmap_free(Bitmap* bitmap) {
    release_bytes(bitmap->pixels);
    release_bytes(bitmap->file_bytes);
    delete bitmap;
}
