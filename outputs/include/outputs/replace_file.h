// Writing a whole output file so that no reader ever sees it half-written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/failure.h"

// Writes size bytes as the whole content of path, as the shell's ">" writes
// it, but never half-written. A regular file, or a name that does not exist
// yet, gets a new file that takes the name only once it is complete and
// synced, with the old file's permissions; links are followed as ">"
// follows them, and stay. Anything else there (a device, a FIFO, a socket,
// or a regular file whose folder refuses replacing it) is written in place;
// a folder fails with EISDIR. Returns 0, or the error number of the step
// that failed; no temporary file is left. HACKING.md (Replacing an output)
// tells the steps.
int replace_file(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t size);

// Syncs the folders of the files replace_file named since the last call,
// each once, so that their new names survive a power cut: call it after the
// last output. Returns 0 or the error number of the sync that failed.
int sync_output_folders();

#ifndef _WIN32
// What commit gives back, never a system's error number, where a hidden name
// could not be removed and stays beside the output (a folder that refuses
// removals the run could not foresee); hidden_name_left_text() tells which,
// why, and why the output failed, if it did.
constexpr int HIDDEN_NAME_LEFT = 1 << 29;
const char* hidden_name_left_text();
#endif
