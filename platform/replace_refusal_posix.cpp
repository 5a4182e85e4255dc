#include "replace_refusal_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "linux_calls.h"

#ifdef COMMON_COLOURS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#endif

namespace {

#if defined(COMMON_COLOURS_LINUX) && defined(STATX_ATTR_MOUNT_ROOT)
// The attributes among wanted that statx knows of and finds on an open
// file.
unsigned long long statx_attributes(int descriptor, unsigned long long wanted) {
    struct statx status {};
    if (statx(descriptor, "", AT_EMPTY_PATH, 0, &status) != 0) return 0;
    return status.stx_attributes & status.stx_attributes_mask & wanted;
}
#endif

// A file mounted over a name (a bind mount) cannot be renamed over: the
// rename fails with EBUSY. statx tells it; without statx, a device number
// other than the folder's does, though a bind mount within one file system
// keeps it (trying tells then). Linux's overlay file systems give a file
// the device number of the layer it comes from, so there only statx
// counts.
bool is_mount_point(const OutputPlace& place, const struct stat& folder) {
#if defined(COMMON_COLOURS_LINUX) && defined(STATX_ATTR_MOUNT_ROOT)
    struct statx status {};
    if (statx(place.descriptor, "", AT_EMPTY_PATH, 0, &status) == 0 &&
        (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
        return (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#endif
    return place.existing.st_dev != folder.st_dev;
}

// EACCES for the user's rights, EROFS for a read-only mount, EPERM for an
// immutable folder; anything else (a C library without AT_EACCESS, say)
// leaves it to trying.
bool folder_may_not_be_written(int folder) {
    if (faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) == 0) return false;
    return errno == EACCES || errno == EROFS || errno == EPERM;
}

// Whether the process may act as the owner of any file (CAP_FOWNER), as
// root may everywhere but on Linux, where a capability can be taken away.
bool may_act_as_any_owner() {
#ifdef COMMON_COLOURS_LINUX
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) == 0) return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
#endif
    return geteuid() == 0;
}

// In a sticky folder, only the owner of a file or of the folder, or one
// who may act as any owner, may rename over the file or remove it.
bool sticky_rule_forbids(const OutputPlace& place, const struct stat& folder) {
    const uid_t user = geteuid();
    return (folder.st_mode & S_ISVTX) != 0 && place.existing.st_uid != user && folder.st_uid != user &&
           !may_act_as_any_owner();
}

// A folder in which no name may be removed or replaced, or none changed.
bool folder_is_append_only_or_immutable(int folder, const struct stat& status) {
#if defined(COMMON_COLOURS_LINUX) && defined(STATX_ATTR_MOUNT_ROOT)
    static_cast<void>(status);
    return statx_attributes(folder, STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE) != 0;
#elif defined(UF_APPEND) && defined(SF_APPEND) && defined(UF_IMMUTABLE) && defined(SF_IMMUTABLE)
    static_cast<void>(folder);
    return (status.st_flags & (UF_APPEND | SF_APPEND | UF_IMMUTABLE | SF_IMMUTABLE)) != 0;
#else
    static_cast<void>(folder);
    static_cast<void>(status);
    return false;
#endif
}

}  // namespace

bool replacing_is_refused(const OutputPlace& place) {
    struct stat folder {};
    if (fstat(place.folder, &folder) != 0) return false;
    return is_mount_point(place, folder) || folder_may_not_be_written(place.folder) ||
           sticky_rule_forbids(place, folder) || folder_is_append_only_or_immutable(place.folder, folder);
}

bool is_refusal_to_replace(int error) {
    return error == EACCES || error == EPERM || error == EBUSY || error == EXDEV || error == EROFS;
}
