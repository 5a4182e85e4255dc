#include "bitmap.h"

#include <cstring>

#include "memory.h"

Bitmap* bitmap_clone(const Bitmap& source) {
    OwnedBitmap clone(new Bitmap(source));
    // Null until allocated, so that running out of memory frees only what was had.
    clone->file_bytes = nullptr;
    clone->pixels = nullptr;

    clone->file_bytes = allocate_bytes(source.file_size);
    std::memcpy(clone->file_bytes, source.file_bytes, source.file_size);

    const std::size_t pixel_bytes = bitmap_pixel_buffer_size(source.width, source.height);
    clone->pixels = allocate_bytes(pixel_bytes);
    std::memcpy(clone->pixels, source.pixels, pixel_bytes);
    return clone.release();
}

void bitmap_free(Bitmap* bitmap) {
    release_bytes(bitmap->pixels);
    release_bytes(bitmap->file_bytes);
    delete bitmap;
}
