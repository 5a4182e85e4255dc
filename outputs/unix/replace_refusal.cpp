#include "replace_refusal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system_calls_posix.h"

#ifdef COMMON_COLOURS_LINUX
#include <sys/sysmacros.h>
#endif

namespace {

// What the folder's checks need to know of it, in one call where statx
// gives it.
struct Folder {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    bool append_only_or_immutable = false;
};

Folder look_at_folder(int descriptor) {
    Folder folder;
#if defined(COMMON_COLOURS_LINUX) && defined(STATX_ATTR_MOUNT_ROOT)
    constexpr unsigned ASKED = STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO;
    struct statx extended {};
    if (system_calls.statx(descriptor, "", AT_EMPTY_PATH, ASKED, &extended) == 0) {
        folder.known = true;
        folder.device = makedev(extended.stx_dev_major, extended.stx_dev_minor);
        folder.inode = extended.stx_ino;
        folder.mode = extended.stx_mode;
        folder.owner = extended.stx_uid;
        folder.append_only_or_immutable =
            (extended.stx_attributes & extended.stx_attributes_mask & (STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) != 0;
        return folder;
    }
#endif
    struct stat status {};
    if (system_calls.fstat(descriptor, &status) != 0) return folder;
    folder.known = true;
    folder.device = status.st_dev;
    folder.inode = status.st_ino;
    folder.mode = status.st_mode;
    folder.owner = status.st_uid;
#if defined(UF_APPEND) && defined(SF_APPEND) && defined(UF_IMMUTABLE) && defined(SF_IMMUTABLE)
    // The BSDs' and macOS's flags; Linux tells them through statx alone.
    folder.append_only_or_immutable = (status.st_flags & (UF_APPEND | SF_APPEND | UF_IMMUTABLE | SF_IMMUTABLE)) != 0;
#endif
    return folder;
}

// A file mounted over a name (a bind mount) cannot be renamed over: the
// rename fails with EBUSY. statx tells it, most often already when the
// file was opened; without statx, a device number
// other than the folder's does, though a bind mount within one file system
// keeps it (trying tells then). Linux's overlay file systems give a file
// the device number of the layer it comes from, so there only statx
// counts.
bool is_mount_point(const OutputPlace& place, const Folder& folder) {
    if (place.mount_root) return *place.mount_root;
#if defined(COMMON_COLOURS_LINUX) && defined(STATX_ATTR_MOUNT_ROOT)
    struct statx status {};
    if (system_calls.statx(place.descriptor, "", AT_EMPTY_PATH, 0, &status) == 0 &&
        (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
        return (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#endif
    return place.existing.st_dev != folder.device;
}

// The folder last found writable, as its mode and owner then were: a run's
// outputs most often share one, which is asked once. Rights that change
// unseen since (an ACL, a remount, another folder on a freed inode) only
// the attempt then tells: the kernel refuses the first name or rename,
// before any name is made, and the file is written in place.
struct WritableFolder {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    uid_t owner = 0;
};

WritableFolder writable_folder;

bool is_writable_folder(const Folder& folder) {
    return writable_folder.known && writable_folder.device == folder.device && writable_folder.inode == folder.inode &&
           writable_folder.mode == folder.mode && writable_folder.owner == folder.owner;
}

// EACCES for the user's rights, EROFS for a read-only mount, EPERM for an
// immutable folder; anything else (a C library without AT_EACCESS, say)
// leaves it to trying.
bool folder_may_not_be_written(int descriptor, const Folder& folder) {
    if (is_writable_folder(folder)) return false;
    if (system_calls.faccessat(descriptor, ".", W_OK | X_OK, AT_EACCESS) == 0) {
        writable_folder = {true, folder.device, folder.inode, folder.mode, folder.owner};
        return false;
    }
    return errno == EACCES || errno == EROFS || errno == EPERM;
}

// Whether the process may act as the owner of any file (CAP_FOWNER), as
// root may everywhere but on Linux, where a capability can be taken away.
bool may_act_as_any_owner() {
#ifdef COMMON_COLOURS_LINUX
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (system_calls.capget(&header, data) == 0)
        return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
#endif
    return system_calls.geteuid() == 0;
}

// In a sticky folder, only the owner of a file or of the folder, or one
// who may act as any owner, may rename over the file or remove it.
bool sticky_rule_forbids(const OutputPlace& place, const Folder& folder) {
    if ((folder.mode & S_ISVTX) == 0) return false;
    const uid_t user = system_calls.geteuid();
    return place.existing.st_uid != user && folder.owner != user && !may_act_as_any_owner();
}

}  // namespace

bool replacing_is_refused(const OutputPlace& place) {
    const Folder folder = look_at_folder(place.folder);
    if (!folder.known) return false;
    return folder.append_only_or_immutable || is_mount_point(place, folder) ||
           folder_may_not_be_written(place.folder, folder) || sticky_rule_forbids(place, folder);
}

void forget_writable_folder() { writable_folder = {}; }

bool is_refusal_to_replace(int error) {
    return error == EACCES || error == EPERM || error == EBUSY || error == EXDEV || error == EROFS;
}
