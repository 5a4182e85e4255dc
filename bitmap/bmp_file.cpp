// Reading a BMP file into a Bitmap and writing a Bitmap back to its file.
#include <cstdint>
#include <cstdio>

#include "bitmap.h"
#include "bmp_header.h"
#include "fatal.h"
#include "input_file.h"
#include "memory.h"
#include "pixel_codec.h"
#include "replace_file.h"

namespace {

constexpr const char* READ_PROBLEM = "There was a problem reading the file";

// Null when fewer than length bytes could be read.
std::uint8_t* read_whole_file(std::FILE* file, std::uint32_t length) {
    std::uint8_t* bytes = allocate_bytes(length);
    // One read of the whole length, straight into the buffer.
    std::setvbuf(file, nullptr, _IONBF, 0);
    if (std::fread(bytes, 1, length, file) == length) return bytes;
    release_bytes(bytes);
    return nullptr;
}

}  // namespace

Bitmap* bitmap_load(const std::filesystem::path& path) {
    std::FILE* file = nullptr;
    std::uint64_t length = 0;
    int error = 0;
    switch (open_input_file(path, file, length, error)) {
        case InputOpening::opened:
            break;
        case InputOpening::cannot_open:
            fatal_with_error("Error opening file", error);
        case InputOpening::not_a_regular_file:
            fatal(READ_PROBLEM);
    }
    // A file image holds at most 4 GiB - 1 bytes: its size is 32 bits.
    if (length > UINT32_MAX) {
        std::fclose(file);
        fatal(READ_PROBLEM);
    }
    const auto file_size = static_cast<std::uint32_t>(length);
    std::uint8_t* file_bytes = read_whole_file(file, file_size);
    std::fclose(file);
    if (file_bytes == nullptr) fatal(READ_PROBLEM);

    BitmapHeader header{};
    if (const char* rejection = bitmap_read_header(file_bytes, file_size, header)) {
        release_bytes(file_bytes);
        fatal(rejection);
    }
    return bitmap_from_file_image(file_bytes, file_size, header);
}

void bitmap_save(Bitmap& bitmap, const std::filesystem::path& path) {
    bitmap_pack(bitmap);
    if (const int error = replace_file(path, bitmap.file_bytes, bitmap.file_size))
        fatal_with_error("Error writing file", error);
}
