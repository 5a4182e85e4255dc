// Whether the calls only Linux has are built: unnamed files (O_TMPFILE),
// /proc/self/fd, extended attributes, sync_file_range and renameat2. The
// portable POSIX build leaves them out, as macOS and the BSDs would, so that
// the fallbacks every other system takes are built and tested on Linux too.
#pragma once

#if defined(__linux__) && !defined(COMMON_COLOURS_PORTABLE_POSIX)
#define COMMON_COLOURS_LINUX 1
#endif
