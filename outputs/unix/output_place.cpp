#include "output_place.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/linux_calls.h"
#include "output_folder.h"
#include "platform/system_calls_posix.h"

#ifdef COMMON_COLOURS_LINUX
#include <sys/sysmacros.h>
#endif

namespace {

// As ">" opens an output, without truncating it: the kernel follows the
// links, and O_CREAT makes it apply the checks of protected regular files
// and FIFOs in sticky folders, and make the target of a dangling link.
constexpr int OUTPUT_FLAGS = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC;

// Takes opened as the place's folder if the name there holds the file the
// kernel opened; a name that holds anything else, or a link, is not it.
bool hold_folder_if_it_has_the_file(OutputPlace& place, OpenedFolder opened) {
    struct stat there {};
    if (opened.error == 0 &&
        system_calls.fstatat(opened.folder, opened.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(there.st_mode) && same_identity(there, place.existing)) {
        place.folder = opened.folder;
        place.name = std::move(opened.name);
        return true;
    }
    if (opened.folder >= 0) system_calls.close(opened.folder);
    return false;
}

// The opened file's status, and on Linux in the same call whether it is
// mounted over its name, which the folder's refusal to replace it asks.
bool look_at_opened(OutputPlace& place) {
#if defined(COMMON_COLOURS_LINUX) && defined(STATX_ATTR_MOUNT_ROOT)
    struct statx status {};
    if (system_calls.statx(place.descriptor, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &status) == 0 &&
        (status.stx_mask & STATX_BASIC_STATS) == STATX_BASIC_STATS) {
        struct stat& existing = place.existing;
        existing = {};
        existing.st_dev = makedev(status.stx_dev_major, status.stx_dev_minor);
        existing.st_ino = static_cast<ino_t>(status.stx_ino);
        existing.st_mode = status.stx_mode;
        existing.st_nlink = static_cast<nlink_t>(status.stx_nlink);
        existing.st_uid = status.stx_uid;
        existing.st_gid = status.stx_gid;
        existing.st_rdev = makedev(status.stx_rdev_major, status.stx_rdev_minor);
        existing.st_size = static_cast<off_t>(status.stx_size);
        existing.st_blksize = static_cast<blksize_t>(status.stx_blksize);
        existing.st_blocks = static_cast<blkcnt_t>(status.stx_blocks);
        existing.st_atim.tv_sec = static_cast<time_t>(status.stx_atime.tv_sec);
        existing.st_atim.tv_nsec = static_cast<long>(status.stx_atime.tv_nsec);
        existing.st_mtim.tv_sec = static_cast<time_t>(status.stx_mtime.tv_sec);
        existing.st_mtim.tv_nsec = static_cast<long>(status.stx_mtime.tv_nsec);
        existing.st_ctim.tv_sec = static_cast<time_t>(status.stx_ctime.tv_sec);
        existing.st_ctim.tv_nsec = static_cast<long>(status.stx_ctime.tv_nsec);
        if ((status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
            place.mount_root = (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
        return true;
    }
#endif
    return system_calls.fstat(place.descriptor, &place.existing) == 0;
}

// What the kernel opened for the output, or why it opened nothing, taken
// at once from the call that has just returned place's descriptor.
void take_what_was_opened(FoundOutputPlace& found) {
    OutputPlace& place = found.place;
    if (place.descriptor < 0) {
        if (errno == EISDIR)
            place.kind = OutputKind::folder;
        else
            found.error = last_error_number();
        return;
    }
    if (!look_at_opened(place)) {
        found.error = last_error_number();
        return;
    }
    place.kind = S_ISREG(place.existing.st_mode) ? OutputKind::regular : OutputKind::in_place;
}

// A place written in place, or not at all, has no folder.
void forget_folder(OutputPlace& place) {
    if (place.folder >= 0) system_calls.close(place.folder);
    place.folder = -1;
    place.name.clear();
}

}  // namespace

OutputPlace::~OutputPlace() {
    if (descriptor >= 0) system_calls.close(descriptor);
    if (folder >= 0) system_calls.close(folder);
}

OutputPlace::OutputPlace(OutputPlace&& other) noexcept
    : kind(other.kind),
      descriptor(std::exchange(other.descriptor, -1)),
      folder(std::exchange(other.folder, -1)),
      name(std::move(other.name)),
      existing(other.existing),
      made_by_opening(other.made_by_opening),
      mount_root(other.mount_root) {}

OutputPlace& OutputPlace::operator=(OutputPlace&& other) noexcept {
    if (this != &other) {
        if (descriptor >= 0) system_calls.close(descriptor);
        if (folder >= 0) system_calls.close(folder);
        kind = other.kind;
        descriptor = std::exchange(other.descriptor, -1);
        folder = std::exchange(other.folder, -1);
        name = std::move(other.name);
        existing = other.existing;
        made_by_opening = other.made_by_opening;
        mount_root = other.mount_root;
    }
    return *this;
}


FoundOutputPlace find_output_place(const std::filesystem::path& path) {
    FoundOutputPlace found{0, {}};
    OutputPlace& place = found.place;
    OpenedFolder opened = open_folder_of(path.native());
    if (opened.error != 0) {
        found.error = opened.error;
        return found;
    }
    place.folder = opened.folder;
    place.name = std::move(opened.name);
    // What the name itself is, link or not, decides only whether the
    // kernel opens it or leaves it for a new file; the kernel alone follows.
    struct stat own {};
    if (system_calls.fstatat(place.folder, place.name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) found.error = last_error_number();
        return found;
    }
    // A name that is no link is opened in the folder held, which is then
    // its folder for certain; one that became a link meanwhile is followed
    // as any link. A FIFO waits here for its reader, as it does for ">".
    if (!S_ISLNK(own.st_mode)) {
        place.descriptor = system_calls.openat(place.folder, place.name.c_str(), OUTPUT_FLAGS | O_NOFOLLOW, 0666);
        if (place.descriptor >= 0 || !found_a_link(errno)) {
            take_what_was_opened(found);
            if (place.kind != OutputKind::regular) forget_folder(place);
            return found;
        }
    }
    forget_folder(place);
    const char* name = path.c_str();
    // A link that leads nowhere has its target made by the open.
    struct stat followed {};
    const bool dangling = system_calls.fstatat(AT_FDCWD, name, &followed, 0) != 0 && errno == ENOENT;
    place.descriptor = system_calls.openat(AT_FDCWD, name, OUTPUT_FLAGS, 0666);
    take_what_was_opened(found);
    if (place.kind != OutputKind::regular) return found;
    // Empty and this user's, as the open made it, unless someone made it
    // in the moment between.
    place.made_by_opening = dangling && place.existing.st_size == 0 && place.existing.st_uid == geteuid();
    if (!hold_folder_if_it_has_the_file(place, walk_to_last_name(path.native()))) place.kind = OutputKind::in_place;
    return found;
}
