// Folders that refuse removing or moving files, as a sandbox (Landlock's
// REMOVE_FILE and REFER) or an append-only folder refuses them, faked
// through the table of system calls in the test's own process. POSIX only.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/linux_calls.h"
#include "platform/system_calls_posix.h"
#include "replaced_calls.h"

namespace faked_sandbox {

// What the faked folder refuses.
enum class Refuses {
    removing_files,       // Landlock's REMOVE_FILE: every rename and removal of a file, EACCES
    moving_between,       // Landlock's REFER: a rename from one folder to another, EXDEV
    removing_and_replacing,  // chattr +a: a removal or a rename over a name, EPERM; a rename onto itself passes
};
inline Refuses refuses = Refuses::removing_files;

inline bool is_hidden(const char* name) { return std::strncmp(name, ".common_colours-", 16) == 0; }

inline int refuse(int error) {
    errno = error;
    return -1;
}

inline int renamed(int from_folder, const char* from, int to_folder, const char* to) {
    switch (refuses) {
    case Refuses::removing_files:
        return refuse(EACCES);
    case Refuses::moving_between:
        if (from_folder != to_folder) return refuse(EXDEV);
        break;
    case Refuses::removing_and_replacing:
        if (from_folder != to_folder || std::strcmp(from, to) != 0) {
            struct stat there {};
            if (real_system_calls().fstatat(to_folder, to, &there, AT_SYMLINK_NOFOLLOW) == 0 || is_hidden(from))
                return refuse(EPERM);
        }
        break;
    }
    return 1;
}

inline int renaming(int from_folder, const char* from, int to_folder, const char* to) {
    if (const int result = renamed(from_folder, from, to_folder, to); result <= 0) return result;
    return real_system_calls().renameat(from_folder, from, to_folder, to);
}

#ifdef COMMON_COLOURS_LINUX
inline int renaming_2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
    if (const int result = renamed(from_folder, from, to_folder, to); result <= 0) return result;
    return real_system_calls().rename_at2(from_folder, from, to_folder, to, flags);
}
#endif

inline int removing(int folder, const char* name, int flags) {
    if (refuses == Refuses::removing_files && (flags & AT_REMOVEDIR) == 0) return refuse(EACCES);
    if (refuses == Refuses::removing_and_replacing && is_hidden(name)) return refuse(EPERM);
    return real_system_calls().unlinkat(folder, name, flags);
}

// Where unnamed_files is false, as in the portable build or on a file
// system without them, the image is written in a private folder.
inline bool unnamed_files = true;

inline int opening(int folder, const char* name, int flags, mode_t mode) {
#ifdef O_TMPFILE
    if (!unnamed_files && (flags & O_TMPFILE) == O_TMPFILE) return refuse(EOPNOTSUPP);
#endif
    return real_system_calls().openat(folder, name, flags, mode);
}

struct Sandboxed {
    ReplacedCalls replaced;
    Sandboxed(Refuses refused, bool unnamed) {
        refuses = refused;
        unnamed_files = unnamed;
        system_calls.renameat = renaming;
#ifdef COMMON_COLOURS_LINUX
        system_calls.rename_at2 = renaming_2;
#endif
        system_calls.unlinkat = removing;
        system_calls.openat = opening;
    }
};

}  // namespace faked_sandbox

using faked_sandbox::Refuses;
using faked_sandbox::Sandboxed;
