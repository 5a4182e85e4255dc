// Whether the calls only Linux has are built: unnamed files (O_TMPFILE),
// /proc/self/fd, extended attributes, sync_file_range and renameat2. The
// portable POSIX build leaves them out, as macOS and the BSDs would, so that
// the fallbacks every other system takes are built and tested on Linux too.
#pragma once

#if defined(__linux__) && !defined(COMMON_COLOURS_PORTABLE_POSIX)
#define COMMON_COLOURS_LINUX 1
#endif

#ifdef COMMON_COLOURS_LINUX
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

// The C libraries that predate renameat2 (musl, glibc before 2.28) name
// neither the call nor its flags; the kernel has had both since 3.15.
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

#ifndef COMMON_COLOURS_RENAME_AT2
#define COMMON_COLOURS_RENAME_AT2 1
inline int rename_at2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
    return static_cast<int>(syscall(SYS_renameat2, from_folder, from, to_folder, to, flags));
}
#endif
#endif
