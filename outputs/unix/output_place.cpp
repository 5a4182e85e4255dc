#include "output_place.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/linux_calls.h"
#include "platform/system_calls_posix.h"

#ifdef COMMON_COLOURS_LINUX
#include <sys/sysmacros.h>
#endif

namespace {

// A folder needs only to be searched to work in it, not read.
#if defined(O_PATH)
constexpr int FOLDER_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int FOLDER_FLAGS = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// As ">" opens an output, without truncating it: the kernel follows the
// links, and O_CREAT makes it apply the checks of protected regular files
// and FIFOs in sticky folders, and make the target of a dangling link.
constexpr int OUTPUT_FLAGS = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC;

// The folder that holds an output's name, where the temporary file is made
// and which is synced once the name is given: opened for reading where the
// user may read it, so that it needs no second descriptor for the sync.
int open_output_folder(int from, const char* path) {
    const int readable = system_calls.openat(from, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (readable >= 0 || errno != EACCES) return readable;
    return system_calls.openat(from, path, FOLDER_FLAGS, 0);
}

// The folder part of a path, opened by the kernel, and the last name in it.
struct OpenedFolder {
    int error;
    int folder;
    std::string name;
};

OpenedFolder open_folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const bool in_folder = slash != std::string::npos;
    const std::string folder_part(in_folder ? path.substr(0, slash == 0 ? 1 : slash) : std::string(1, '.'));
    std::string name(path, in_folder ? slash + 1 : 0);
    if (name.empty()) name.push_back('.');
    const int folder = open_output_folder(AT_FDCWD, folder_part.c_str());
    return {folder >= 0 ? 0 : last_error_number(), folder, std::move(name)};
}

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

// The kernel follows at most this many links in one path, as Linux does.
constexpr int LINKS_AT_MOST = 40;

// What the link called name in folder holds; empty where it cannot be read.
std::string link_text(int folder, const std::string& name) {
    std::string text(256, '\0');
    for (;;) {
        const ssize_t length = system_calls.readlinkat(folder, name.c_str(), text.data(), text.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < text.size()) {
            text.resize(static_cast<std::size_t>(length));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

// Puts the names of path on the stack of those still to walk, the first on
// top; empty names (a doubled slash) and "." change nothing.
void push_names(std::vector<std::string>& rest, const std::string& path) {
    std::size_t end = path.size();
    while (end > 0) {
        const std::size_t slash = path.rfind('/', end - 1);
        const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
        if (end > begin && path.compare(begin, end - begin, ".") != 0) rest.emplace_back(path, begin, end - begin);
        if (slash == std::string::npos) break;
        end = slash;
    }
}

// Walks path from the working folder as the kernel walked it, one name at a
// time: each link read and its text walked from the folder that holds it
// (from the root where it begins with a slash), each folder opened with no
// link followed, so that no path longer than one name is handed over. Gives
// the folder that holds the last name, and that name; the caller believes
// them only where that name holds the very file the kernel opened, since
// anything may have changed since.
OpenedFolder walk_to_last_name(const std::string& path) {
    std::vector<std::string> rest;
    push_names(rest, path);
    int folder = system_calls.openat(AT_FDCWD, path.rfind('/', 0) == 0 ? "/" : ".", FOLDER_FLAGS, 0);
    int links = 0;
    while (folder >= 0 && !rest.empty()) {
        std::string name = std::move(rest.back());
        rest.pop_back();
        struct stat status {};
        if (system_calls.fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) break;
        if (S_ISLNK(status.st_mode)) {
            const std::string text = link_text(folder, name);
            if (text.empty() || ++links > LINKS_AT_MOST) break;
            push_names(rest, text);
            if (text[0] == '/') {
                system_calls.close(folder);
                folder = system_calls.openat(AT_FDCWD, "/", FOLDER_FLAGS, 0);
            }
            // A link to the root, or to ".", leaves nothing to walk: no file.
            if (rest.empty()) break;
            continue;
        }
        if (rest.empty()) return {0, folder, std::move(name)};
        const int next = system_calls.openat(folder, name.c_str(), FOLDER_FLAGS | O_NOFOLLOW, 0);
        system_calls.close(folder);
        folder = next;
    }
    if (folder >= 0) system_calls.close(folder);
    return {ELOOP, -1, {}};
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
