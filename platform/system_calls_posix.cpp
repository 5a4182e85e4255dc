#include "system_calls_posix.h"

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
    ::pread,
    duplicate_descriptor,
};

}  // namespace

SystemCalls system_calls = REAL;

const SystemCalls& real_system_calls() { return REAL; }
