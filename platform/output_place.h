// Where an output is written once the symbolic links of its name are
// followed, as the shell's ">" follows them.
#pragma once

#include <filesystem>
#include <string>

#include "platform/failure.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

enum class OutputKind {
    missing,   // nothing there yet: a new file is made
    regular,   // a regular file, which a new file replaces
    in_place,  // a device, FIFO or socket, opened and written as it is
    folder,    // a folder, which cannot be written
};

#ifdef _WIN32

struct OutputPlace {
    OutputKind kind = OutputKind::missing;
    // The full "\\?\" name, with links resolved; a device's as given.
    std::filesystem::path path;
};

#else

// The folder the output goes into, held open, and the one name in it, so
// that no path longer than the system takes is ever built.
struct OutputPlace {
    OutputKind kind = OutputKind::missing;
    int folder = -1;
    std::string name;
    struct stat existing {};  // what is there now, for a regular file

    OutputPlace() = default;
    ~OutputPlace();
    OutputPlace(OutputPlace&& other) noexcept;
    OutputPlace& operator=(const OutputPlace&) = delete;
};

#endif

// Where an output goes, or the error number that opening its path for
// writing would give.
struct FoundOutputPlace {
    int error;
    OutputPlace place;
};

// Follows path to where its output goes: a link to a name that does not
// exist yet leads to that name, a relative link counts from the link's own
// folder, and a chain longer than the system's limit fails with ELOOP.
FoundOutputPlace find_output_place(const std::filesystem::path& path);
