// Whether the calls only Linux has are built: unnamed files (O_TMPFILE),
// /proc/self/fd, extended attributes, sync_file_range and renameat2. The
// portable POSIX build leaves them out, as macOS and the BSDs would, so that
// the fallbacks every other system takes are built and tested on Linux too.
#pragma once

#if defined(__linux__) && !defined(COMMON_COLOURS_PORTABLE_POSIX)
#define COMMON_COLOURS_LINUX 1
#endif

#ifdef COMMON_COLOURS_LINUX

#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

// renameat2's flags: the kernel's values, which the C library declares only
// where it declares the call (glibc since 2.28; musl declares neither).
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1u << 0)
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1u << 1)
#endif

// renameat2, through the C library where it declares it, else as the raw
// system call; either way, as glibc's does, it fails with ENOSYS on a kernel
// without the call and EINVAL on a file system without the flag.
inline int rename_at2(int old_folder, const char* old_name, int new_folder, const char* new_name, unsigned flags) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
    return renameat2(old_folder, old_name, new_folder, new_name, flags);
#else
    return static_cast<int>(syscall(SYS_renameat2, old_folder, old_name, new_folder, new_name, flags));
#endif
}

#endif
