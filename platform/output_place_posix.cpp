#include "output_place.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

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
    return {folder >= 0 ? 0 : last_error_number(), folder, std::move(name)};
}

// Takes opened as the place's folder if the name there holds the file the
// kernel opened; a name that holds anything else, or a link, is not it.
bool hold_folder_if_it_has_the_file(OutputPlace& place, OpenedFolder opened) {
    struct stat there {};
    if (opened.error == 0 && fstatat(opened.folder, opened.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(there.st_mode) && same_identity(there, place.existing)) {
        place.folder = opened.folder;
        place.name = std::move(opened.name);
        return true;
    }
    if (opened.folder >= 0) close(opened.folder);
    return false;
}

// The kernel follows at most this many links in one path, as Linux does.
constexpr int LINKS_AT_MOST = 40;

// What the link called name in folder holds; empty where it cannot be read.
std::string link_text(int folder, const std::string& name) {
    std::string text(256, '\0');
    for (;;) {
        const ssize_t length = readlinkat(folder, name.c_str(), text.data(), text.size());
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
    int folder = open(path.rfind('/', 0) == 0 ? "/" : ".", FOLDER_FLAGS);
    int links = 0;
    while (folder >= 0 && !rest.empty()) {
        std::string name = std::move(rest.back());
        rest.pop_back();
        struct stat status {};
        if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) break;
        if (S_ISLNK(status.st_mode)) {
            const std::string text = link_text(folder, name);
            if (text.empty() || ++links > LINKS_AT_MOST) break;
            push_names(rest, text);
            if (text[0] == '/') {
                close(folder);
                folder = open("/", FOLDER_FLAGS);
            }
            // A link to the root, or to ".", leaves nothing to walk: no file.
            if (rest.empty()) break;
            continue;
        }
        if (rest.empty()) return {0, folder, std::move(name)};
        const int next = openat(folder, name.c_str(), FOLDER_FLAGS | O_NOFOLLOW);
        close(folder);
        folder = next;
    }
    if (folder >= 0) close(folder);
    return {ELOOP, -1, {}};
}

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
      made_by_opening(other.made_by_opening),
      path(std::move(other.path)) {}

OutputPlace& OutputPlace::operator=(OutputPlace&& other) noexcept {
    if (this != &other) {
        if (descriptor >= 0) close(descriptor);
        if (folder >= 0) close(folder);
        kind = other.kind;
        descriptor = std::exchange(other.descriptor, -1);
        folder = std::exchange(other.folder, -1);
        name = std::move(other.name);
        existing = other.existing;
        made_by_opening = other.made_by_opening;
        path = std::move(other.path);
    }
    return *this;
}

FoundOutputPlace find_output_place(const std::filesystem::path& path) {
    FoundOutputPlace found{0, {}};
    OutputPlace& place = found.place;
    place.path = path;
    const char* name = path.c_str();
    struct stat own {};
    // What the name itself is, link or not, decides only whether the
    // kernel opens it or leaves it for a new file; the kernel alone follows.
    const bool exists = fstatat(AT_FDCWD, name, &own, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        found.error = last_error_number();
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
        found.error = last_error_number();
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
    if (S_ISLNK(own.st_mode) && hold_folder_if_it_has_the_file(place, walk_to_last_name(path.native()))) return found;
    place.kind = OutputKind::in_place;
    return found;
}
