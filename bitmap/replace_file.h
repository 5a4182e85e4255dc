// Writing a whole output file so that no reader ever sees it half-written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

// Writes size bytes as the whole content of path.
//
// A regular file, or a name that does not exist yet, gets a new file: the
// bytes go to a temporary file in the same folder first, which is renamed
// over path only when every write and the close succeeded, so path ends up
// either complete or as it was. A path that is a symbolic link has its
// target replaced. The new file takes the old one's permissions (see
// temporary_file_create); other hard links to the old file keep the old
// content.
//
// Anything else that exists under path once links are followed, such as a
// device, a FIFO or a socket, is opened and written in place, as the
// shell's ">" does, and never replaced or removed; opening a FIFO waits for
// its reader. A folder fails with EISDIR.
//
// Returns 0, or the error number of the step that failed; no temporary file
// is left.
int replace_file(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t size);
