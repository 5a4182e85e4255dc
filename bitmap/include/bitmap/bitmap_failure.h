// What reading or writing a BMP file can find wrong, and the line that says so.
#pragma once

#include <array>
#include <utility>

#include "bitmap/message.h"
#include "outputs/replace_file.h"
#include "platform/failure.h"

// Numbered in the order bitmap_try_load first checks for them. Two come
// again later: truncated_file after invalid_pixel_offset, for pixel rows
// that reach past the end, and cannot_read once the header is accepted, for
// a file of 4 GiB or more or one whose rest cannot be read. Writing comes
// last, and stays last.
enum class BitmapFailureKind {
    none,
    cannot_open,           // error_number says why
    cannot_read,           // not a regular file, read short, or 4 GiB or larger
    invalid_file_type,
    truncated_file,
    invalid_file_depth,
    invalid_image_size,
    invalid_pixel_offset,
    cannot_write,          // error_number says why; the line names the output
};

// The error number is the system's reason where the kind's message takes
// one, else 0. Writing may leave a hidden name beside the output, which the
// line tells after it.
struct BitmapFailure : Failure<BitmapFailureKind> {
    NameLeft left;

    BitmapFailure(Failure<BitmapFailureKind> failure, NameLeft name_left = {})
        : Failure<BitmapFailureKind>(failure), left(std::move(name_left)) {}
};

// Every line the library has for a failure, in the order of the kinds.
inline constexpr std::array<MessageEntry<BitmapFailureKind>, 8> BITMAP_MESSAGES = {{
    {BitmapFailureKind::cannot_open, {"Error opening file", true}},
    {BitmapFailureKind::cannot_read, {"There was a problem reading the file", false}},
    {BitmapFailureKind::invalid_file_type, {"Invalid file type", false}},
    {BitmapFailureKind::truncated_file, {"Truncated file", false}},
    {BitmapFailureKind::invalid_file_depth, {"Invalid file depth", false}},
    {BitmapFailureKind::invalid_image_size, {"Invalid image size", false}},
    {BitmapFailureKind::invalid_pixel_offset, {"Invalid pixel offset", false}},
    {BitmapFailureKind::cannot_write, {"Error writing file", true, true}},
}};

static_assert(follows_its_enum(BITMAP_MESSAGES) && BITMAP_MESSAGES.back().failure == BitmapFailureKind::cannot_write,
              "one entry for each kind, in the order of the kinds");

// The message of a kind other than none.
constexpr const Message& bitmap_failure_message(BitmapFailureKind kind) { return message_of(BITMAP_MESSAGES, kind); }
