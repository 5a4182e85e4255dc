// Reading a BMP file into a Bitmap and writing a Bitmap back to its file.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "bitmap.h"
#include "bmp_header.h"
#include "fatal.h"
#include "input_file.h"
#include "memory.h"
#include "pixel_codec.h"
#include "replace_file.h"

namespace {

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
// Closed however the reading ends, running out of memory included.
using OpenFile = std::unique_ptr<std::FILE, FileClose>;

// Null when fewer than length bytes could be read.
std::uint8_t* read_whole_file(std::FILE* file, std::uint32_t length) {
    std::uint8_t* bytes = allocate_bytes(length);
    // One read of the whole length, straight into the buffer.
    std::setvbuf(file, nullptr, _IONBF, 0);
    if (std::fread(bytes, 1, length, file) == length) return bytes;
    release_bytes(bytes);
    return nullptr;
}

constexpr BitmapFailure failure(BitmapFailureKind kind, int error_number = 0) { return {kind, error_number}; }

constexpr BitmapFailure SUCCEEDED = failure(BitmapFailureKind::none);

}  // namespace

BitmapFailure bitmap_try_load(const std::filesystem::path& path, Bitmap*& bitmap) {
    bitmap = nullptr;
    std::FILE* opened = nullptr;
    std::uint64_t length = 0;
    int error = 0;
    switch (open_input_file(path, opened, length, error)) {
        case InputOpening::opened:
            break;
        case InputOpening::cannot_open:
            return failure(BitmapFailureKind::cannot_open, error);
        case InputOpening::not_a_regular_file:
            return failure(BitmapFailureKind::cannot_read);
    }
    OpenFile file(opened);
    // A file image holds at most 4 GiB - 1 bytes: its size is 32 bits.
    if (length > UINT32_MAX) return failure(BitmapFailureKind::cannot_read);
    const auto file_size = static_cast<std::uint32_t>(length);
    std::uint8_t* file_bytes = read_whole_file(file.get(), file_size);
    file.reset();
    if (file_bytes == nullptr) return failure(BitmapFailureKind::cannot_read);

    BitmapHeader header{};
    if (const BitmapFailureKind rejection = bitmap_read_header(file_bytes, file_size, header);
        rejection != BitmapFailureKind::none) {
        release_bytes(file_bytes);
        return failure(rejection);
    }
    bitmap = bitmap_from_file_image(file_bytes, file_size, header);
    return SUCCEEDED;
}

BitmapFailure bitmap_try_save(Bitmap& bitmap, const std::filesystem::path& path) {
    bitmap_pack(bitmap);
    if (const int error = replace_file(path, bitmap.file_bytes, bitmap.file_size))
        return failure(BitmapFailureKind::cannot_write, error);
    return SUCCEEDED;
}

Bitmap* bitmap_load(const std::filesystem::path& path) {
    Bitmap* bitmap = nullptr;
    const BitmapFailure failure = bitmap_try_load(path, bitmap);
    if (failure.kind != BitmapFailureKind::none) fatal(bitmap_failure_message(failure.kind), failure.error_number);
    return bitmap;
}

void bitmap_save(Bitmap& bitmap, const std::filesystem::path& path) {
    const BitmapFailure failure = bitmap_try_save(bitmap, path);
    if (failure.kind != BitmapFailureKind::none) fatal(bitmap_failure_message(failure.kind), failure.error_number);
}
