// Reading a BMP file into a Bitmap and writing a Bitmap back to its file.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "bitmap/bitmap.h"
#include "bitmap/fatal.h"
#include "bmp_header.h"
#include "pixel_codec.h"
#include "platform/input_file.h"
#include "platform/memory.h"
#include "outputs/replace_file.h"

namespace {

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
// Closed however the reading ends, running out of memory included.
using OpenFile = std::unique_ptr<std::FILE, FileClose>;

// Whether all count bytes could be read.
bool read_exactly(std::FILE* file, std::uint8_t* bytes, std::size_t count) {
    return std::fread(bytes, 1, count, file) == count;
}

LoadedBitmap load_failed(BitmapFailureKind kind, int error_number = 0) {
    return {failure_of(kind, error_number), nullptr};
}

}  // namespace

LoadedBitmap bitmap_try_load(const std::filesystem::path& path) {
    const InputFile input = open_input_file(path);
    switch (input.failure.what) {
        case InputFailure::none:
            break;
        case InputFailure::cannot_open:
            return load_failed(BitmapFailureKind::cannot_open, input.failure.error_number);
        case InputFailure::not_a_regular_file:
            return load_failed(BitmapFailureKind::cannot_read);
    }
    OpenFile file(input.file);
    const std::uint64_t length = input.length;
    // Each read goes straight into its buffer, with no stdio buffer between.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);

    // The header is read and checked against the file's length first, so
    // that a large file that is no BMP, or claims more rows than it holds,
    // is refused before its bytes are read or any memory is spent on them.
    std::uint8_t header_bytes[HEADER_MINIMUM_SIZE];
    const std::size_t header_length = length < HEADER_MINIMUM_SIZE ? static_cast<std::size_t>(length) : HEADER_MINIMUM_SIZE;
    if (!read_exactly(file.get(), header_bytes, header_length)) return load_failed(BitmapFailureKind::cannot_read);
    const CheckedHeader checked = bitmap_read_header(header_bytes, length);
    if (failed(checked.failure)) return {checked.failure, nullptr};

    // A file image holds at most 4 GiB - 1 bytes: its size is 32 bits.
    if (length > UINT32_MAX) return load_failed(BitmapFailureKind::cannot_read);
    const auto file_size = static_cast<std::uint32_t>(length);
    // The rest follows the header bytes already read, so that every byte
    // of the file is read once.
    std::uint8_t* file_bytes = allocate_bytes(file_size);
    std::memcpy(file_bytes, header_bytes, header_length);
    const bool read_whole = read_exactly(file.get(), file_bytes + header_length, file_size - header_length);
    file.reset();
    if (!read_whole) {
        release_bytes(file_bytes);
        return load_failed(BitmapFailureKind::cannot_read);
    }
    return {succeeded<BitmapFailureKind>(), OwnedBitmap(bitmap_from_file_image(file_bytes, file_size, checked.header))};
}

namespace {

BitmapFailure written(OutputFailure&& output) {
    if (!failed(output)) return succeeded<BitmapFailureKind>();
    return {failure_of(BitmapFailureKind::cannot_write, output.error), std::move(output.left)};
}

}  // namespace

BitmapFailure bitmap_try_save(Bitmap& bitmap, const std::filesystem::path& path) {
    bitmap_pack(bitmap);
    return written(replace_file(path, bitmap.file_bytes, bitmap.file_size));
}

BitmapFailure bitmap_try_sync_output_folders() { return written(sync_output_folders()); }

Bitmap* bitmap_load(const std::filesystem::path& path) {
    LoadedBitmap loaded = bitmap_try_load(path);
    if (failed(loaded.failure)) fatal(loaded.failure, path);
    return loaded.bitmap.release();
}

void bitmap_save(Bitmap& bitmap, const std::filesystem::path& path) {
    if (const BitmapFailure failure = bitmap_try_save(bitmap, path); failed(failure)) fatal(failure, path);
}
