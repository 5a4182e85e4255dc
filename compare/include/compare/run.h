// One whole run of the command: the survey of both images, the Found lines,
// then the three images.
#pragma once

#include <filesystem>
#include <variant>

#include "bitmap/bitmap.h"
#include "compare/command_messages.h"
#include "platform/failure.h"

// What stopped a run early: a failure of the command's own, or what reading
// or writing an image found. A variant holds one or the other, never both;
// either's none means that nothing did, and the three images are written.
using RunFailureWhat = std::variant<CommandFailure, BitmapFailureKind>;

// A Failure of RunFailureWhat, and the file its line names.
struct RunFailure {
    RunFailureWhat what;
    int error_number;            // the system's reason where there is one, else 0
    std::filesystem::path file;  // the output being made when it failed; empty before the first image
    NameLeft left;               // a hidden name that stays beside that output
    // The line is already on standard error: every output was written, but
    // this one, the last to leave a hidden name, was told as it was done.
    bool told;
};

inline bool failed(const RunFailure& failure) {
    return std::visit([](auto what) { return what != decltype(what)::none; }, failure.what);
}

// The line of a failed run, from the table of what failed.
inline const Message& run_failure_message(const RunFailure& failure) {
    if (const CommandFailure* command = std::get_if<CommandFailure>(&failure.what)) return command_failure_message(*command);
    return bitmap_failure_message(std::get<BitmapFailureKind>(failure.what));
}

// Returns at the first failure, with what was printed and written before it
// left as it is, and every image it held released. An output written with
// a hidden name left beside it stops nothing: its line goes to standard
// error at once and the run goes on, to fail, told, once all are written.
// Throws std::bad_alloc when an image does not fit in memory.
RunFailure try_run_common_colours(const std::filesystem::path& first_name, const std::filesystem::path& second_name);

// Returns 0 once the three images are written, or 1 once they are written
// and the hidden names left beside them told. It never returns on any other
// failure: the failure's line goes to standard error and the process ends
// with status 1.
int run_common_colours(const std::filesystem::path& first_name, const std::filesystem::path& second_name);
