// A file written under a unique name beside the file it will replace, and
// then renamed over it; a signal that ends the process in between removes it.
#pragma once

#include <cstdio>
#include <filesystem>

struct TemporaryFile {
    std::FILE* file;   // open for binary writing until the caller closes it
    std::filesystem::path path;
};

// Creates an empty temporary file in target's folder. When target is an
// existing regular file, the new file gets its permission bits without the
// set-user-ID, set-group-ID and sticky bits, and, where the process may
// (as root), its owner and group; otherwise it gets the bits that creating
// target would give. When target exists but may not be written, nothing is
// created. Returns 0, or the error number of the step that failed.
int temporary_file_create(const std::filesystem::path& target, TemporaryFile& temporary);

// Renames the closed temporary file over target, which it replaces whole.
// Returns 0 or the error number; on failure the temporary file stays, for
// temporary_file_discard.
int temporary_file_commit(TemporaryFile& temporary, const std::filesystem::path& target);

// Removes the temporary file; its stream must be closed.
void temporary_file_discard(TemporaryFile& temporary);
