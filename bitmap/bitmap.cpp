#include "bitmap.h"

#include <cstring>
#include <new>

#include "fatal.h"
#include "memory.h"

Bitmap* bitmap_clone(const Bitmap& source) {
    auto* clone = new (std::nothrow) Bitmap(source);
    if (clone == nullptr) fatal("Out of memory");

    clone->file_bytes = allocate_bytes(source.file_size);
    std::memcpy(clone->file_bytes, source.file_bytes, source.file_size);

    const std::size_t pixel_bytes = bitmap_pixel_buffer_size(source.width, source.height);
    clone->pixels = allocate_bytes(pixel_bytes);
    std::memcpy(clone->pixels, source.pixels, pixel_bytes);
    return clone;
}

void bitmap_free(Bitmap* bitmap) {
    release_bytes(bitmap->pixels);
    release_bytes(bitmap->file_bytes);
    delete bitmap;
}
