#include "output_place.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <utility>

#include "linux_calls.h"

#ifdef COMMON_COLOURS_LINUX
#include <linux/openat2.h>
#include <sys/syscall.h>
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
    const int folder = open(folder_part.c_str(), FOLDER_FLAGS);
    return {folder >= 0 ? 0 : current_error_number(), folder, std::move(name)};
}

// Takes opened as the place's folder if the name there holds the file the
// kernel opened; a name that holds anything else, or a link, is not it.
bool hold_folder_if_it_has_the_file(OutputPlace& place, OpenedFolder opened) {
    struct stat there {};
    if (opened.error == 0 && fstatat(opened.folder, opened.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(there.st_mode) && same_file(there, place.existing)) {
        place.folder = opened.folder;
        place.name = std::move(opened.name);
        return true;
    }
    if (opened.folder >= 0) close(opened.folder);
    return false;
}

#if defined(COMMON_COLOURS_LINUX) && defined(SYS_openat2)
// The folder part of a path that /proc gave, opened by the kernel without
// following any link on the way: the path is the kernel's name for a file,
// not one to follow. Kernels without openat2 (before 5.6), or a policy
// that refuses it, give no folder.
OpenedFolder open_folder_without_links(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder_part = path.substr(0, slash == 0 ? 1 : slash);
    open_how how{};
    how.flags = static_cast<std::uint64_t>(FOLDER_FLAGS);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long folder = syscall(SYS_openat2, AT_FDCWD, folder_part.c_str(), &how, sizeof how);
    return {folder >= 0 ? 0 : current_error_number(), static_cast<int>(folder), path.substr(slash + 1)};
}

// The path /proc gives for the open file: the kernel's own name for what it
// opened, read from the descriptor, never a link to follow. It may be a
// file's name, a "pipe:[N]", a deleted file's name, or anything planted by
// a mount, so it counts only where the kernel reaches its folder with no
// link on the way and the name there holds the very file opened.
bool hold_folder_from_proc(OutputPlace& place) {
    const std::string self = "/proc/self/fd/" + std::to_string(place.descriptor);
    std::string target(PATH_MAX + 1, '\0');
    const ssize_t length = readlink(self.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size() || target[0] != '/') return false;
    target.resize(static_cast<std::size_t>(length));
    return hold_folder_if_it_has_the_file(place, open_folder_without_links(target));
}
#else
bool hold_folder_from_proc(OutputPlace&) { return false; }
#endif

}  // namespace

OutputPlace::~OutputPlace() {
    if (descriptor >= 0) close(descriptor);
    if (folder >= 0) close(folder);
}

OutputPlace::OutputPlace(OutputPlace&& other) noexcept
    : kind(other.kind),
      descriptor(std::exchange(other.descriptor, -1)),
      folder(std::exchange(other.folder, -1)),
      name(std::move(other.name)),
      existing(other.existing),
      made_by_opening(other.made_by_opening) {}

FoundOutputPlace find_output_place(const std::filesystem::path& path) {
    FoundOutputPlace found{0, {}};
    OutputPlace& place = found.place;
    const char* name = path.c_str();
    struct stat own {};
    // What the name itself is, link or not, decides only whether the
    // kernel opens it or leaves it for a new file; the kernel alone follows.
    const bool exists = fstatat(AT_FDCWD, name, &own, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        found.error = current_error_number();
        return found;
    }
    if (!exists) {
        OpenedFolder opened = open_folder_of(path.native());
        found.error = opened.error;
        place.folder = opened.folder;
        place.name = std::move(opened.name);
        return found;
    }
    // A link that leads nowhere has its target made by the open.
    struct stat followed {};
    const bool dangling = S_ISLNK(own.st_mode) && stat(name, &followed) != 0 && errno == ENOENT;
    // A FIFO waits here for its reader, as it does for ">". A folder, named
    // or reached through links, is never opened for writing: the kernel
    // says EISDIR.
    place.descriptor = open(name, OUTPUT_FLAGS, 0666);
    if (place.descriptor < 0 && errno == EISDIR) {
        place.kind = OutputKind::folder;
        return found;
    }
    if (place.descriptor < 0 || fstat(place.descriptor, &place.existing) != 0) {
        found.error = current_error_number();
        return found;
    }
    if (!S_ISREG(place.existing.st_mode)) {
        place.kind = OutputKind::in_place;
        return found;
    }
    place.kind = OutputKind::regular;
    // Empty and this user's, as the open made it, unless someone made it
    // in the moment between.
    place.made_by_opening = dangling && place.existing.st_size == 0 && place.existing.st_uid == geteuid();
    if (!S_ISLNK(own.st_mode) && hold_folder_if_it_has_the_file(place, open_folder_of(path.native()))) return found;
    if (S_ISLNK(own.st_mode) && hold_folder_from_proc(place)) return found;
    place.kind = OutputKind::in_place;
    return found;
}
