// Writing a whole output file so that no reader ever sees it half-written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/failure.h"

// Writes size bytes as the whole content of path.
//
// A regular file, or a name that does not exist yet, gets a new file: the
// bytes go to a temporary file in the same folder first, which takes the
// name only when every write, the sync of its bytes to disk and the close
// succeeded, so path ends up either complete or as it was, after a power
// cut too once sync_output_folders has returned. A path that is a
// symbolic link is followed as the shell's ">" follows it (see
// find_output_place), to a name that does not exist yet too, and the link
// stays. The new file takes the old one's permissions (see
// take_over_permissions; on Windows its access list and attributes, see
// file_security_windows.h); other hard links to the old file keep the old
// content.
//
// Anything else that exists under path once links are followed, such as a
// device, a FIFO or a socket, is opened and written in place, as the
// shell's ">" does, and never replaced or removed; opening a FIFO waits for
// its reader. A folder fails with EISDIR.
//
// Returns 0, or the error number of the step that failed, never 0 then:
// every step fails in the same words, and the number tells them apart. No
// temporary file is left.
int replace_file(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t size);

// Syncs the folders of the files replace_file named since the last call,
// each once, so that their new names survive a power cut: call it after the
// last output. Returns 0 or the error number of the sync that failed.
int sync_output_folders();
