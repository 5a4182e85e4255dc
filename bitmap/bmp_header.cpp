#include "bmp_header.h"

namespace {

constexpr std::uint32_t TOP_BIT = 0x80000000u;

// The fields as the file's kind of info header lays them out.
struct HeaderLayout {
    bool core;
    std::size_t fields_end;  // one past the last byte of the fields read
};

HeaderLayout header_layout(const std::uint8_t* bytes) {
    const bool core = read_le(4, HEADER_INFO_SIZE_AT, bytes) == CORE_INFO_SIZE;
    return {core, core ? CORE_MINIMUM_SIZE : HEADER_MINIMUM_SIZE};
}

CheckedHeader rejected(BitmapFailureKind kind) { return {failure_of(kind), {}}; }

}  // namespace

CheckedHeader bitmap_read_header(const std::uint8_t* bytes, std::uint64_t size) {
    if (size < 2 || !has_bmp_signature(bytes)) return rejected(BitmapFailureKind::invalid_file_type);
    if (size < HEADER_INFO_SIZE_AT + 4) return rejected(BitmapFailureKind::truncated_file);
    const HeaderLayout layout = header_layout(bytes);
    if (size < layout.fields_end) return rejected(BitmapFailureKind::truncated_file);

    const std::uint32_t bits_per_pixel = read_le(2, layout.core ? CORE_DEPTH_AT : HEADER_DEPTH_AT, bytes);
    if (!is_supported_depth(bits_per_pixel)) return rejected(BitmapFailureKind::invalid_file_depth);

    std::uint32_t width = 0;
    std::uint32_t rows = 0;
    if (layout.core) {
        // 16-bit counts, always stored bottom-up: nothing to reject.
        width = read_le(2, CORE_WIDTH_AT, bytes);
        rows = read_le(2, CORE_HEIGHT_AT, bytes);
    } else {
        width = read_le(4, HEADER_WIDTH_AT, bytes);
        const std::uint32_t stored_height = read_le(4, HEADER_HEIGHT_AT, bytes);
        // A negative height marks a file stored top-down; its magnitude is the
        // row count. The most negative value has no magnitude in 32 bits.
        if ((width & TOP_BIT) != 0 || stored_height == TOP_BIT) return rejected(BitmapFailureKind::invalid_image_size);
        rows = (stored_height & TOP_BIT) != 0 ? 0u - stored_height : stored_height;
    }

    // Pixels that began inside the headers would be read from header bytes,
    // and painting them would overwrite the header. The sum is taken in 64
    // bits, so a huge info header size cannot wrap to a small one.
    const std::uint32_t pixel_offset = read_le(4, HEADER_PIXEL_OFFSET_AT, bytes);
    const std::uint64_t headers_end = FILE_HEADER_SIZE + std::uint64_t{read_le(4, HEADER_INFO_SIZE_AT, bytes)};
    if (pixel_offset < headers_end || pixel_offset < layout.fields_end)
        return rejected(BitmapFailureKind::invalid_pixel_offset);

    if (width != 0 && rows != 0) {
        // The last row needs only its pixel bytes, not its padding. Each
        // step subtracts from what is left of the file, so nothing wraps.
        const std::uint64_t last_row = std::uint64_t{width} * (bits_per_pixel / 8);
        const std::uint64_t row_size = bmp_row_size(bits_per_pixel, width);
        if (pixel_offset > size || last_row > size - pixel_offset) return rejected(BitmapFailureKind::truncated_file);
        const std::uint64_t room_for_other_rows = size - pixel_offset - last_row;
        if (rows - 1 > room_for_other_rows / row_size) return rejected(BitmapFailureKind::truncated_file);
    }

    return {succeeded<BitmapFailureKind>(), {pixel_offset, width, rows, bits_per_pixel}};
}
