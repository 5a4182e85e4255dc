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
inline constexpr const char* LINUX_PROTECTIONS = "the protections are Linux's settings";
inline constexpr const char* NO_ADDRESS_SPACE_LIMIT =
    "only Linux holds a process to the address space limit (RLIMIT_AS) that ulimit -v sets";

inline constexpr const char* NO_BUILD_MACHINE_PROGRAMS =
    "cmake is a program of the machine that built the tests, which Windows cannot start";
inline constexpr const char* CASE_SENSITIVE_NAMES = "these file names tell upper from lower case";
inline constexpr const char* ONLY_32_BIT_WINDOWS_HELD_TO_2_GIB =
    "only a 32-bit Windows process is held to 2 GiB unless it says it can take more";

inline constexpr const char* POSIX_FOLDERS =
    "Windows has no POSIX folder modes, sticky folders, file attributes as chattr sets them, bind mounts, "
    "resource limits or signals sent from outside";
inline constexpr const char* POSIX_OUTPUTS =
    "Windows has no symbolic links for every user, kernel protections of shared folders, mounts, strace, "
    "capabilities, /proc or inotify";
inline constexpr const char* POSIX_SHARED_OUTPUTS = "Windows has no symbolic links for every user, no strace and no kill";
inline constexpr const char* POSIX_OUTPUT_PLACE = "the Windows form resolves the path itself: the command's tests hold it";
inline constexpr const char* POSIX_CALL_TABLE =
    "the Windows units make Windows' calls, which no table of POSIX calls replaces";
inline constexpr const char* LINUX_SANDBOXES = "only Linux has Landlock, which refuses a process removing or moving files";
inline constexpr const char* NO_LINKS_TO_PIPES = "Windows has no links to pipes or sockets";

// The one way to say what a test needs: SKIP_UNLESS(POSIX, REASON), or
// LINUX or WINDOWS, the first line of its body, ends it as
// skipped, with the reason, where the system lacks it. A file of such tests
// that cannot compile on Windows is listed as POSIX-only in
// tests/CMakeLists.txt, which gives Windows each of its tests, by name,
// from its TEST line and that first line: every test there needs one, and
// its reason is a name from this file.
inline constexpr bool HAS_POSIX = !ON_WINDOWS;
inline constexpr bool HAS_LINUX = ON_LINUX;
inline constexpr bool HAS_WINDOWS = ON_WINDOWS;

#define SKIP_UNLESS(system, reason)                         \
    do {                                                    \
        if (!HAS_##system) GTEST_SKIP() << (reason);        \
    } while (false)
