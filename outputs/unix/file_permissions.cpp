#include "file_permissions.h"


#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/system_calls_posix.h"

#ifdef COMMON_COLOURS_LINUX
#include <sys/xattr.h>
#elif defined(__APPLE__) || defined(__FreeBSD__)
// The POSIX.1e ACL calls, in the C library.
#include <sys/acl.h>
#define COMMON_COLOURS_ACL_CALLS 1
#elif !defined(__OpenBSD__)
// A system whose files may have ACLs that no call here reaches: Linux's,
// in the portable build, stand for it.
#define COMMON_COLOURS_ACLS_OUT_OF_REACH 1
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

// Not being allowed to give a file away; in a user namespace an id that is
// not mapped in gives EINVAL for the same reason.
bool refused(int error) { return error == EPERM || error == EINVAL; }

// The group's bits at most those for others: to the old file, whoever the
// new group's bits let in was at most one of the others.
mode_t group_as_others(mode_t mode) { return static_cast<mode_t>((mode & ~070u) | (mode & 070u & (mode & 07u) << 3)); }

mode_t umask_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

#ifdef COMMON_COLOURS_LINUX

constexpr const char* ACCESS_ACL = "system.posix_acl_access";
constexpr const char* DEFAULT_ACL = "system.posix_acl_default";

bool no_acl(int error) { return error == ENODATA || error == ENOTSUP || error == EOPNOTSUPP; }

// The name by which the kernel reaches the folder, however long its own
// path is; folder may be open only for searching. Empty unless it leads to
// that very folder: a /proc planted by a mount could lead anywhere.
std::string name_through_descriptor(int folder) {
    std::string path = "/proc/self/fd/" + std::to_string(folder);
    struct stat reached {}, held {};
    if (stat(path.c_str(), &reached) != 0 || system_calls.fstat(folder, &held) != 0 || reached.st_dev != held.st_dev ||
        reached.st_ino != held.st_ino)
        path.clear();
    return path;
}

// An ACL attribute as read, empty when there is none.
struct AclReading {
    int error;
    Bytes acl;
};

// Reads an ACL attribute; get is the attribute call with its file bound.
template <typename Get>
AclReading read_acl(Get get) {
    AclReading reading{0, {}};
    Bytes& acl = reading.acl;
    for (;;) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0) {
            if (!no_acl(errno)) reading.error = last_error_number();
            // The ACL may have gone since a read that found it grown: what
            // that read left is no ACL of the file's.
            acl.clear();
            return reading;
        }
        acl.resize(static_cast<std::size_t>(size));
        const ssize_t read = get(acl.data(), acl.size());
        if (read >= 0) {
            acl.resize(static_cast<std::size_t>(read));
            return reading;
        }
        if (errno != ERANGE) {
            if (!no_acl(errno)) reading.error = last_error_number();
            acl.clear();
            return reading;
        }
    }
}

AclReading read_access_acl(int file) {
    return read_acl([file](void* to, std::size_t size) { return fgetxattr(file, ACCESS_ACL, to, size); });
}

// Gives the new file the old one's access ACL, or none where the old one
// had none, whatever the folder's default ACL gave it. The permission bits
// are set after this, and set the ACL's mask.
int copy_access_acl(int descriptor, const Bytes& acl) {
    if (acl.empty())
        return fremovexattr(descriptor, ACCESS_ACL) == 0 || no_acl(errno) ? 0 : last_error_number();
    return fsetxattr(descriptor, ACCESS_ACL, acl.data(), acl.size(), 0) == 0 ? 0 : last_error_number();
}

// An ACL attribute: a 4-byte version, then 8-byte entries of a 16-bit tag,
// 16-bit permissions and a 32-bit id, in the machine's byte order.
constexpr std::size_t ACL_HEADER = 4, ACL_ENTRY = 8;
constexpr std::uint16_t OWNER_ENTRY = 0x01, GROUP_ENTRY = 0x04, MASK_ENTRY = 0x10, OTHERS_ENTRY = 0x20;

std::uint16_t tag_at(const Bytes& acl, std::size_t offset) {
    std::uint16_t tag = 0;
    std::memcpy(&tag, acl.data() + offset, sizeof tag);
    return tag;
}

// The access ACL creating a file with mode in a folder with default ACL
// gives it: the owner, group class and others entries limited by mode.
Bytes access_acl_from_default(Bytes acl, mode_t mode) {
    bool has_mask = false;
    for (std::size_t offset = ACL_HEADER; offset + ACL_ENTRY <= acl.size(); offset += ACL_ENTRY)
        has_mask = has_mask || tag_at(acl, offset) == MASK_ENTRY;
    for (std::size_t offset = ACL_HEADER; offset + ACL_ENTRY <= acl.size(); offset += ACL_ENTRY) {
        const std::uint16_t tag = tag_at(acl, offset);
        unsigned allowed = 7;
        if (tag == OWNER_ENTRY) allowed = mode >> 6 & 7;
        if (tag == MASK_ENTRY || (tag == GROUP_ENTRY && !has_mask)) allowed = mode >> 3 & 7;
        if (tag == OTHERS_ENTRY) allowed = mode & 7;
        std::uint16_t permissions = 0;
        std::memcpy(&permissions, acl.data() + offset + 2, sizeof permissions);
        permissions = static_cast<std::uint16_t>(permissions & allowed);
        std::memcpy(acl.data() + offset + 2, &permissions, sizeof permissions);
    }
    return acl;
}

#endif

#ifdef COMMON_COLOURS_ACL_CALLS

// A file system without ACLs, on which nothing is inherited either.
bool no_acls(int error) { return error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL || error == ENOSYS; }

// Gives the file open as to the ACL of the one open as from, or none where
// that has none (macOS tells it by ENOENT), whatever to inherited from its
// folder. The permission bits are set after this.
int carry_access_acl(int from, int to) {
    acl_t acl = acl_get_fd(from);
    if (acl == nullptr) {
        if (errno != ENOENT) return no_acls(errno) ? 0 : last_error_number();
        acl = acl_init(0);
        if (acl == nullptr) return last_error_number();
    }
    const int error = acl_set_fd(to, acl) == 0 || no_acls(errno) ? 0 : last_error_number();
    acl_free(acl);
    return error;
}

#endif

}  // namespace

int take_over_permissions(int descriptor, int old_file, const struct stat& existing) {
#ifdef COMMON_COLOURS_LINUX
    const AclReading access = read_access_acl(old_file);
    if (access.error != 0) return access.error;
#elif !defined(COMMON_COLOURS_ACL_CALLS)
    static_cast<void>(old_file);
#endif
    // Only root may give a file away; a member of the old group may still
    // give the file that group. The group first, while the file is still
    // this process's own.
    struct stat made {};
    if (system_calls.fstat(descriptor, &made) != 0) return last_error_number();
    if (made.st_gid != existing.st_gid) {
        if (system_calls.fchown(descriptor, static_cast<uid_t>(-1), existing.st_gid) != 0 && !refused(errno))
            return last_error_number();
        if (system_calls.fstat(descriptor, &made) != 0) return last_error_number();
    }
    // The special bits stay behind: bytes from the inputs must not become a
    // set-ID program.
    mode_t mode = existing.st_mode & 0777;
    if (made.st_gid != existing.st_gid) mode = group_as_others(mode);
    // Where the bits are known to be the old file's already, chmod would
    // change nothing.
    bool bits_as_wanted = false;
#ifdef COMMON_COLOURS_LINUX
    if (const int copy = copy_access_acl(descriptor, access.acl); copy != 0) return copy;
    // Taking an ACL away leaves the bits as they were; setting one sets them.
    bits_as_wanted = access.acl.empty() && (made.st_mode & 07777) == mode;
#elif defined(COMMON_COLOURS_ACL_CALLS)
    if (const int copy = carry_access_acl(old_file, descriptor); copy != 0) return copy;
#elif defined(COMMON_COLOURS_ACLS_OUT_OF_REACH)
    // The new file may hold named entries of the folder's default ACL,
    // which no chmod takes away; the group's bits set the mask, the most
    // that those entries give.
    mode = group_as_others(mode);
#endif
    if (!bits_as_wanted && system_calls.fchmod(descriptor, mode) != 0) return last_error_number();
    // The owner last, so that a process that may give files away but not
    // change other users' files (CAP_CHOWN without CAP_FOWNER) has set the
    // rest while the file was its own.
    if (made.st_uid == existing.st_uid) return 0;
    return system_calls.fchown(descriptor, existing.st_uid, static_cast<gid_t>(-1)) == 0 || refused(errno) ? 0 : last_error_number();
}

int copy_permissions(int from, int to) {
    struct stat file {};
    if (system_calls.fstat(from, &file) != 0) return last_error_number();
#ifdef COMMON_COLOURS_LINUX
    const AclReading access = read_access_acl(from);
    if (access.error != 0) return access.error;
    if (const int copy = copy_access_acl(to, access.acl); copy != 0) return copy;
#elif defined(COMMON_COLOURS_ACL_CALLS)
    if (const int copy = carry_access_acl(from, to); copy != 0) return copy;
#endif
    if (system_calls.fchmod(to, file.st_mode & 0777) != 0) return last_error_number();
    return system_calls.fchown(to, file.st_uid, file.st_gid) == 0 || refused(errno) ? 0 : last_error_number();
}

int give_creation_permissions(int descriptor, int folder) {
#ifdef COMMON_COLOURS_LINUX
    const std::string path = name_through_descriptor(folder);
    const AclReading folder_default =
        read_acl([&path](void* to, std::size_t size) { return getxattr(path.c_str(), DEFAULT_ACL, to, size); });
    // Without /proc the folder's default ACL cannot be reached: the umask
    // is the best guess left, and a run must not fail for it.
    if (folder_default.error != 0 && folder_default.error != ENOENT) return folder_default.error;
    // A default ACL takes the place of the umask.
    if (!folder_default.acl.empty()) {
        const Bytes acl = access_acl_from_default(folder_default.acl, 0666);
        return fsetxattr(descriptor, ACCESS_ACL, acl.data(), acl.size(), 0) == 0 ? 0 : last_error_number();
    }
    // None, as a new file has none, even where the file took one over for
    // an output decided on before.
    if (const int removed = copy_access_acl(descriptor, {}); removed != 0) return removed;
#else
    static_cast<void>(folder);
#endif
    return system_calls.fchmod(descriptor, umask_mode()) == 0 ? 0 : last_error_number();
}
