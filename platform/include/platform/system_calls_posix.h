// The system calls that writing an output makes, through one table, so that
// a test can fail or delay any of them in its own process, as an ordinary
// user, where only root, a full disk or a racing process would otherwise
// reach the path. The command never changes the table.
#pragma once

#include <fcntl.h>
#include <stdio.h>  // renameat
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/linux_calls.h"

#ifdef COMMON_COLOURS_LINUX
#include <linux/capability.h>
#endif

struct SystemCalls {
    int (*openat)(int folder, const char* name, int flags, mode_t mode);
    int (*close)(int descriptor);
    ssize_t (*write)(int descriptor, const void* bytes, size_t count);
    int (*fstat)(int descriptor, struct stat* status);
    int (*fstatat)(int folder, const char* name, struct stat* status, int flags);
    int (*fsync)(int descriptor);
    int (*ftruncate)(int descriptor, off_t length);
    off_t (*lseek)(int descriptor, off_t offset, int whence);
    int (*renameat)(int from_folder, const char* from, int to_folder, const char* to);
    int (*linkat)(int from_folder, const char* from, int to_folder, const char* to, int flags);
    int (*unlinkat)(int folder, const char* name, int flags);
    int (*mkdirat)(int folder, const char* name, mode_t mode);
    ssize_t (*readlinkat)(int folder, const char* name, char* text, size_t size);
    int (*fchmod)(int descriptor, mode_t mode);
    int (*fchown)(int descriptor, uid_t owner, gid_t group);
    int (*faccessat)(int folder, const char* name, int mode, int flags);
    int (*getrlimit)(int resource, struct rlimit* limit);
    int (*sigprocmask)(int how, const sigset_t* set, sigset_t* old);
    int (*sigaction)(int signal, const struct sigaction* action, struct sigaction* old);
#ifdef COMMON_COLOURS_LINUX
    int (*rename_at2)(int from_folder, const char* from, int to_folder, const char* to, unsigned flags);
    int (*fallocate)(int descriptor, int mode, off_t offset, off_t length);
#endif
    // Writing in place, what refuses replacing, and the signal handler.
    uid_t (*geteuid)();
#if !defined(COMMON_COLOURS_LINUX) && defined(_POSIX_ADVISORY_INFO) && _POSIX_ADVISORY_INFO > 0
    int (*posix_fallocate)(int descriptor, off_t offset, off_t length);
#endif
#ifdef COMMON_COLOURS_LINUX
    int (*sync_file_range)(int descriptor, off_t offset, off_t length, unsigned flags);
    int (*capget)(__user_cap_header_struct* header, __user_cap_data_struct* data);
#endif
#if defined(COMMON_COLOURS_LINUX) && defined(STATX_ATTR_MOUNT_ROOT)
    int (*statx)(int folder, const char* name, int flags, unsigned mask, struct statx* status);
#endif
    // Naming an output.
    ssize_t (*pread)(int descriptor, void* bytes, size_t count, off_t offset);
    // fcntl's F_DUPFD_CLOEXEC: a second descriptor of the same open file.
    int (*duplicate)(int descriptor);
};

// The calls in force; each entry starts as the system's own.
extern SystemCalls system_calls;

// The system's own calls, for a test to put back what it replaced.
const SystemCalls& real_system_calls();
