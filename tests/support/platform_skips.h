// What some tests need and Windows, or every system but Linux, does not
// have. Each such test still runs its name there, and skips with the reason.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
inline constexpr bool ON_WINDOWS = true;
#else
inline constexpr bool ON_WINDOWS = false;
#endif

inline constexpr const char* NO_SYMBOLIC_LINKS = "Windows lets only a privileged user make symbolic links";
inline constexpr const char* NO_MODE_BITS = "Windows files have no POSIX mode bits, owners or umask";
inline constexpr const char* NO_ACLS = "Windows files have no POSIX access control lists";
inline constexpr const char* NO_DEEP_WORKING_FOLDERS =
    "Windows cannot make a folder whose path is longer than MAX_PATH a process's working folder";
inline constexpr const char* NO_FIFOS = "Windows has no FIFOs in its file system";
inline constexpr const char* NO_DEVICES = "Windows has no device nodes in its file system and no /dev/full";
inline constexpr const char* NO_SOCKET_FILES = "Windows sockets have no names in the file system";
inline constexpr const char* NO_RESOURCE_LIMITS = "Windows has no resource limits of a process, as ulimit sets";
inline constexpr const char* NO_FULL_DEVICE =
    "Windows has no device that is always full, as /dev/full is; only wine reaches Linux's through drive Z:";
inline constexpr const char* NO_SIGNAL_MASK =
    "Windows has no signal mask: a recursive lock holds its console events off, and it nests by itself";
inline constexpr const char* NO_SIGNALS_FROM_OUTSIDE =
    "Windows has no SIGHUP or SIGQUIT, and no way to send another process a signal, as kill does";

#ifdef __linux__
inline constexpr bool ON_LINUX = true;
#else
inline constexpr bool ON_LINUX = false;
#endif

inline constexpr const char* NO_DEV_FULL = "only Linux has /dev/full, a device that is always full";
inline constexpr const char* NO_LINUX_DEVICES =
    "only Linux has /dev/full, and the numbers of its memory devices are Linux's own";
inline constexpr const char* NO_ADDRESS_SPACE_LIMIT =
    "only Linux holds a process to the address space limit (RLIMIT_AS) that ulimit -v sets";

// Ends the test as skipped on Windows; elsewhere does nothing.
#define SKIP_ON_WINDOWS(reason)                      \
    do {                                             \
        if (ON_WINDOWS) GTEST_SKIP() << (reason);    \
    } while (false)

// Ends the test as skipped on every system but Linux.
#define SKIP_UNLESS_LINUX(reason)                    \
    do {                                             \
        if (!ON_LINUX) GTEST_SKIP() << (reason);     \
    } while (false)
