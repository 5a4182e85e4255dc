// Failure reports on standard error, most of which end the process.
#pragma once

#include <filesystem>

#include "bitmap/bitmap_failure.h"
#include "bitmap/message.h"
#include "outputs/replace_file.h"

// Writes message and a line end on standard error and ends the process with
// exit status 1 through the normal exit path, so that whatever standard
// output still holds is written out first.
[[noreturn]] void fatal(const char* message);

// The same, in the form perror gives: message, ": ", the system's text for
// error_number, a line end.
[[noreturn]] void fatal_with_error(const char* message, int error_number);

// Writes the line of a message of a table, as fatal below does, and goes
// on: for an output that was written but left a hidden name beside it.
void tell(const Message& message, int error_number, const std::filesystem::path& file, const NameLeft& left);

// A message of a table, with the name of the file and the system's reason
// where it takes them: message, " ", file, ": ", the reason, a line end. A
// hidden name that stays is told after the reason, with its own.
[[noreturn]] void fatal(const Message& message, int error_number = 0, const std::filesystem::path& file = {},
                        const NameLeft& left = {});

// The line of a failure of reading or writing the BMP file file.
[[noreturn]] void fatal(const BitmapFailure& failure, const std::filesystem::path& file);
