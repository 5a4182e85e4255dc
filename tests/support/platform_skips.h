// What some tests need and Windows does not have. Each such test still runs
// its name there, and skips with the reason.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
inline constexpr bool ON_WINDOWS = true;
#else
inline constexpr bool ON_WINDOWS = false;
#endif

inline constexpr const char* NO_SYMBOLIC_LINKS = "Windows lets only a privileged user make symbolic links";
inline constexpr const char* NO_MODE_BITS = "Windows files have no POSIX mode bits, owners or umask";
inline constexpr const char* NO_FIFOS = "Windows has no FIFOs in its file system";
inline constexpr const char* NO_DEVICES = "Windows has no device nodes in its file system and no /dev/full";
inline constexpr const char* NO_SOCKET_FILES = "Windows sockets have no names in the file system";
inline constexpr const char* NO_RESOURCE_LIMITS = "Windows has no resource limits of a process, as ulimit sets";
inline constexpr const char* NO_BROKEN_PIPE_SIGNAL =
    "Windows has no SIGPIPE, and no pipe whose reader has gone before the writer starts";
inline constexpr const char* NO_CLOSED_STREAMS =
    "Windows has no closed standard stream: its C library drops what is written to one that has no handle";
inline constexpr const char* NO_SIGNAL_MASK =
    "Windows has no signal mask: a recursive lock holds its console events off, and it nests by itself";
inline constexpr const char* NO_SIGNALS_FROM_OUTSIDE =
    "Windows has no SIGHUP or SIGQUIT, and no way to send another process a signal, as kill does";

// Ends the test as skipped on Windows; elsewhere does nothing.
#define SKIP_ON_WINDOWS(reason)                      \
    do {                                             \
        if (ON_WINDOWS) GTEST_SKIP() << (reason);    \
    } while (false)
