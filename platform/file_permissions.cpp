#include "file_permissions.h"

#ifndef _WIN32

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef __linux__
#include <sys/xattr.h>
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

// Not being allowed to give a file away; in a user namespace an id that is
// not mapped in gives EINVAL for the same reason.
bool refused(int error) { return error == EPERM || error == EINVAL; }

mode_t umask_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

#ifdef __linux__

constexpr const char* ACCESS_ACL = "system.posix_acl_access";
constexpr const char* DEFAULT_ACL = "system.posix_acl_default";

bool no_acl(int error) { return error == ENODATA || error == ENOTSUP || error == EOPNOTSUPP; }

// The name by which the kernel reaches name in folder, however long the
// folder's own path is; folder may be open only for searching.
std::string name_through_descriptor(int folder, const char* name) {
    std::string path = "/proc/self/fd/" + std::to_string(folder);
    if (name != nullptr) path += std::string("/") + name;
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
            if (!no_acl(errno)) reading.error = current_error_number();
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
            if (!no_acl(errno)) reading.error = current_error_number();
            acl.clear();
            return reading;
        }
    }
}

AclReading read_access_acl(int folder, const std::string& name) {
    const int file = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file >= 0) {
        AclReading reading = read_acl([file](void* to, std::size_t size) { return fgetxattr(file, ACCESS_ACL, to, size); });
        close(file);
        return reading;
    }
    if (errno != EACCES) return {current_error_number(), {}};
    // A file the process may write but not read.
    const std::string path = name_through_descriptor(folder, name.c_str());
    return read_acl([&path](void* to, std::size_t size) { return lgetxattr(path.c_str(), ACCESS_ACL, to, size); });
}

// Gives the new file the old one's access ACL, or none where the old one
// had none, whatever the folder's default ACL gave it. The permission bits
// are set after this, and set the ACL's mask.
int copy_access_acl(int descriptor, const Bytes& acl) {
    if (acl.empty())
        return fremovexattr(descriptor, ACCESS_ACL) == 0 || no_acl(errno) ? 0 : current_error_number();
    return fsetxattr(descriptor, ACCESS_ACL, acl.data(), acl.size(), 0) == 0 ? 0 : current_error_number();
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

}  // namespace

int take_over_permissions(int descriptor, int folder, const std::string& name,
                                             const struct stat& existing) {
#ifdef __linux__
    const AclReading access = read_access_acl(folder, name);
    if (access.error != 0) return access.error;
#else
    static_cast<void>(folder);
    static_cast<void>(name);
#endif
    // Only root may give a file away; a member of the old group may still
    // give the file that group.
    if (fchown(descriptor, existing.st_uid, existing.st_gid) != 0) {
        if (!refused(errno)) return current_error_number();
        if (fchown(descriptor, static_cast<uid_t>(-1), existing.st_gid) != 0 && !refused(errno))
            return current_error_number();
    }
    struct stat made {};
    if (fstat(descriptor, &made) != 0) return current_error_number();
    // The special bits stay behind: bytes from the inputs must not become a
    // set-ID program.
    mode_t mode = existing.st_mode & 0777;
    if (made.st_gid != existing.st_gid) mode = static_cast<mode_t>((mode & ~070u) | (mode & 070u & (mode & 07u) << 3));
#ifdef __linux__
    if (const int copy = copy_access_acl(descriptor, access.acl); copy != 0) return copy;
#endif
    return fchmod(descriptor, mode) == 0 ? 0 : current_error_number();
}

int give_creation_permissions(int descriptor, int folder) {
#ifdef __linux__
    const std::string path = name_through_descriptor(folder, nullptr);
    const AclReading folder_default =
        read_acl([&path](void* to, std::size_t size) { return getxattr(path.c_str(), DEFAULT_ACL, to, size); });
    // Without /proc the folder's default ACL cannot be reached: the umask
    // is the best guess left, and a run must not fail for it.
    if (folder_default.error != 0 && folder_default.error != ENOENT) return folder_default.error;
    // A default ACL takes the place of the umask.
    if (!folder_default.acl.empty()) {
        const Bytes acl = access_acl_from_default(folder_default.acl, 0666);
        return fsetxattr(descriptor, ACCESS_ACL, acl.data(), acl.size(), 0) == 0 ? 0 : current_error_number();
    }
#else
    static_cast<void>(folder);
#endif
    return fchmod(descriptor, umask_mode()) == 0 ? 0 : current_error_number();
}

#endif
