// Writing a whole output file so that no reader ever sees it half-written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/failure.h"

// Every step of replacing an output fails in the same words; the error
// number tells the steps apart.
enum class OutputFailure {
    none,
    cannot_write,  // error_number says why, never 0
};

// Writes size bytes as the whole content of path.
//
// A regular file, or a name that does not exist yet, gets a new file: the
// bytes go to a temporary file in the same folder first, which takes the
// name only when every write and the close succeeded, so path ends up
// either complete or as it was. A path that is a symbolic link is followed
// as the shell's ">" follows it (see find_output_place), to a name that
// does not exist yet too, and the link stays. The new file takes the old
// one's permissions (see take_over_permissions); other hard links to the
// old file keep the old content.
//
// Anything else that exists under path once links are followed, such as a
// device, a FIFO or a socket, is opened and written in place, as the
// shell's ">" does, and never replaced or removed; opening a FIFO waits for
// its reader. A folder fails with EISDIR.
//
// Returns none, or cannot_write with the error number of the step that
// failed; no temporary file is left.
Failure<OutputFailure> replace_file(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t size);
