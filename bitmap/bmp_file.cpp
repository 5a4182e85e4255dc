// Reading a BMP file into a Bitmap and writing a Bitmap back to its file.
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "bitmap.h"
#include "bmp_header.h"
#include "fatal.h"
#include "memory.h"
#include "pixel_codec.h"
#include "replace_file.h"

namespace {

constexpr const char* READ_PROBLEM = "There was a problem reading the file";

// The length of an open file, leaving it positioned at its start. False
// when it cannot be found or does not fit the 32-bit size of a file image.
bool file_length(std::FILE* file, std::uint32_t& length) {
    if (std::fseek(file, 0, SEEK_END) != 0) return false;
    const long end = std::ftell(file);
    if (end < 0 || static_cast<unsigned long>(end) > UINT32_MAX) return false;
    if (std::fseek(file, 0, SEEK_SET) != 0) return false;
    length = static_cast<std::uint32_t>(end);
    return true;
}

std::uint8_t* read_whole_file(std::FILE* file, std::uint32_t length) {
    std::uint8_t* bytes = allocate_bytes(length);
    // One read of the whole length, straight into the buffer.
    std::setvbuf(file, nullptr, _IONBF, 0);
    if (std::fread(bytes, 1, length, file) != length) fatal(READ_PROBLEM);
    return bytes;
}

}  // namespace

Bitmap* bitmap_load(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) fatal_with_error("Error opening file", errno);

    std::uint32_t file_size = 0;
    if (!file_length(file, file_size)) fatal(READ_PROBLEM);
    std::uint8_t* file_bytes = read_whole_file(file, file_size);
    std::fclose(file);

    BitmapHeader header{};
    if (const char* rejection = bitmap_read_header(file_bytes, file_size, header)) fatal(rejection);
    return bitmap_from_file_image(file_bytes, file_size, header);
}

void bitmap_save(Bitmap& bitmap, const char* path) {
    bitmap_pack(bitmap);
    if (const int error = replace_file(path, bitmap.file_bytes, bitmap.file_size))
        fatal_with_error("Error writing file", error);
}
