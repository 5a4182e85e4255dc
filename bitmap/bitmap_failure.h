// What reading or writing a BMP file can find wrong, and the line that says so.
#pragma once

#include <array>
#include <cstddef>

#include "message.h"

// Numbered in the order bitmap_try_load checks for them; writing comes last.
enum class BitmapFailureKind {
    none,
    cannot_open,           // error_number says why
    cannot_read,           // not a regular file, 4 GiB or larger, or read short
    invalid_file_type,
    truncated_file,
    invalid_file_depth,
    invalid_image_size,
    invalid_pixel_offset,
    cannot_write,          // error_number says why
};

struct BitmapFailure {
    BitmapFailureKind kind;
    int error_number;  // the system's reason where the kind's message takes one, else 0
};

struct BitmapMessage {
    BitmapFailureKind kind;
    Message message;
};

// Every line the library has for a failure, in the order of the kinds.
inline constexpr std::array<BitmapMessage, 8> BITMAP_MESSAGES = {{
    {BitmapFailureKind::cannot_open, {"Error opening file", true}},
    {BitmapFailureKind::cannot_read, {"There was a problem reading the file", false}},
    {BitmapFailureKind::invalid_file_type, {"Invalid file type", false}},
    {BitmapFailureKind::truncated_file, {"Truncated file", false}},
    {BitmapFailureKind::invalid_file_depth, {"Invalid file depth", false}},
    {BitmapFailureKind::invalid_image_size, {"Invalid image size", false}},
    {BitmapFailureKind::invalid_pixel_offset, {"Invalid pixel offset", false}},
    {BitmapFailureKind::cannot_write, {"Error writing file", true}},
}};

constexpr bool bitmap_messages_follow_the_kinds() {
    for (std::size_t i = 0; i < BITMAP_MESSAGES.size(); ++i)
        if (static_cast<std::size_t>(BITMAP_MESSAGES[i].kind) != i + 1) return false;
    return true;
}
static_assert(bitmap_messages_follow_the_kinds(), "one entry per kind, in the order of the kinds");

// The message of a kind other than none.
constexpr const Message& bitmap_failure_message(BitmapFailureKind kind) {
    return BITMAP_MESSAGES[static_cast<std::size_t>(kind) - 1].message;
}
