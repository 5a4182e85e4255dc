// One whole run of the command: the survey of both images, the Found lines,
// then the three images.
#pragma once

#include <filesystem>

#include "bitmap/bitmap.h"
#include "compare/command_messages.h"

// What stopped a run early. At most one of command and image is set; both
// none: the three images are written.
struct RunFailure {
    CommandFailure command;
    int error_number;     // with command, the system's reason where its message takes one
    BitmapFailure image;  // what reading or writing an image found
};

inline bool run_succeeded(const RunFailure& failure) {
    return failure.command == CommandFailure::none && failure.image.kind == BitmapFailureKind::none;
}

// Returns at the first failure, with what was printed and written before it
// left as it is, and every image it held released. Throws std::bad_alloc
// when an image does not fit in memory.
RunFailure try_run_common_colours(const std::filesystem::path& first_name, const std::filesystem::path& second_name);

// Returns 0 once the three images are written. It never returns on a
// failure: the failure's line goes to standard error and the process ends
// with status 1.
int run_common_colours(const std::filesystem::path& first_name, const std::filesystem::path& second_name);
