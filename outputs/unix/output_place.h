// Where an output is written once the symbolic links of its name are
// followed, as the shell's ">" follows them.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "output_kind.h"
#include "platform/failure.h"

// The file the kernel opened for the output, as the shell's ">" opens it,
// and, for a regular file that is replaced whole, the folder it was found
// in, held open, and its one name there, so that no path longer than the
// system takes is ever built.
struct OutputPlace {
    OutputKind kind = OutputKind::missing;
    int descriptor = -1;  // open for writing; -1 for a name that does not exist yet
    int folder = -1;      // -1 for a file written in place
    std::string name;
    struct stat existing {};  // the file the kernel opened
    // The kernel made the file when it opened the output: the target of a
    // dangling link, which a failed run removes again.
    bool made_by_opening = false;
    // Whether the file is mounted over its name, where the look that filled
    // existing told it (Linux's statx); unknown otherwise.
    std::optional<bool> mount_root;

    OutputPlace() = default;
    ~OutputPlace();
    OutputPlace(OutputPlace&& other) noexcept;
    OutputPlace& operator=(OutputPlace&& other) noexcept;
};

// Whether two looks at a file saw the very same file: the same device and
// inode.
inline bool same_identity(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether an open with O_NOFOLLOW failed for finding a link: ELOOP, or
// EMLINK on FreeBSD and EFTYPE on NetBSD.
inline bool found_a_link(int error) {
#ifdef EFTYPE
    if (error == EFTYPE) return true;
#endif
    return error == ELOOP || error == EMLINK;
}

// Where an output goes, or the error number that opening its path for
// writing would give.
struct FoundOutputPlace {
    int error;
    OutputPlace place;
};

// Hands path to the kernel as the shell's ">" hands it over, so that the
// kernel makes every check it makes for ">" and fails with its reason. A
// name that does not exist yet is left for the new file; a link to one gets
// its target made by the kernel. A regular file is replaced whole in the
// folder where the kernel found it, once that folder is known for certain,
// and written in place otherwise. docs/outputs.md (How it is built) tells
// how the folder is found.
FoundOutputPlace find_output_place(const std::filesystem::path& path);
