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

inline int rename_at2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
    return static_cast<int>(syscall(SYS_renameat2, from_folder, from, to_folder, to, flags));
}

// musl declares statx but none of the attributes it reports; their values
// are the kernel's (since 4.11, the mount root since 5.8).
#include <sys/stat.h>
#ifdef STATX_TYPE
#ifndef STATX_ATTR_IMMUTABLE
#define STATX_ATTR_IMMUTABLE 0x00000010
#endif
#ifndef STATX_ATTR_APPEND
#define STATX_ATTR_APPEND 0x00000020
#endif
#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif
#endif
#endif
