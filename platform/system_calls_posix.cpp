#include "platform/system_calls_posix.h"

#ifdef COMMON_COLOURS_LINUX
#include <sys/syscall.h>
#endif

namespace {

// openat and fcntl's kin are variadic; the table holds plain functions.
int open_at(int folder, const char* name, int flags, mode_t mode) { return ::openat(folder, name, flags, mode); }
int status_at(int folder, const char* name, struct stat* status, int flags) {
    return ::fstatat(folder, name, status, flags);
}
int change_mask(int how, const sigset_t* set, sigset_t* old) { return ::sigprocmask(how, set, old); }
int change_action(int signal, const struct sigaction* action, struct sigaction* old) {
    return ::sigaction(signal, action, old);
}
int file_size_limit(int resource, struct rlimit* limit) { return ::getrlimit(resource, limit); }
int duplicate_descriptor(int descriptor) { return ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0); }
#ifdef COMMON_COLOURS_LINUX
int allocate(int descriptor, int mode, off_t offset, off_t length) { return ::fallocate(descriptor, mode, offset, length); }
int start_write_back(int descriptor, off_t offset, off_t length, unsigned flags) {
    return ::sync_file_range(descriptor, offset, length, flags);
}
// The C libraries have no wrapper of their own for capget.
int capabilities(__user_cap_header_struct* header, __user_cap_data_struct* data) {
    return static_cast<int>(syscall(SYS_capget, header, data));
}
#endif
#if defined(COMMON_COLOURS_LINUX) && defined(STATX_ATTR_MOUNT_ROOT)
int extended_status(int folder, const char* name, int flags, unsigned mask, struct statx* status) {
    return ::statx(folder, name, flags, mask, status);
}
#endif

const SystemCalls REAL{
    open_at,
    ::close,
    ::write,
    ::fstat,
    status_at,
    ::fsync,
    ::ftruncate,
    ::lseek,
    ::renameat,
    ::linkat,
    ::unlinkat,
    ::mkdirat,
    ::readlinkat,
    ::fchmod,
    ::fchown,
    ::faccessat,
    file_size_limit,
    change_mask,
    change_action,
#ifdef COMMON_COLOURS_LINUX
    rename_at2,
    allocate,
#endif
    ::geteuid,
#if !defined(COMMON_COLOURS_LINUX) && defined(_POSIX_ADVISORY_INFO) && _POSIX_ADVISORY_INFO > 0
    ::posix_fallocate,
#endif
#ifdef COMMON_COLOURS_LINUX
    start_write_back,
    capabilities,
#endif
#if defined(COMMON_COLOURS_LINUX) && defined(STATX_ATTR_MOUNT_ROOT)
    extended_status,
#endif
    ::pread,
    duplicate_descriptor,
};

}  // namespace

SystemCalls system_calls = REAL;

const SystemCalls& real_system_calls() { return REAL; }
