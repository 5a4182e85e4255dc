#include "output_place.h"

#include <cerrno>

#ifdef _WIN32

#include <system_error>

namespace fs = std::filesystem;

namespace {

// Writing through a link must replace the file it leads to, in that file's
// own folder, not the link.
fs::path resolved_target(const fs::path& path) {
    std::error_code error;
    fs::path target = fs::weakly_canonical(path, error);
    if (error) target = fs::absolute(path, error);
    if (error) target = path;
    return target;
}

}  // namespace

int find_output_place(const fs::path& path, OutputPlace& place) {
    std::error_code error;
    switch (fs::status(path, error).type()) {
        case fs::file_type::regular:
            place.kind = OutputKind::regular;
            break;
        // The status could not be had (a folder on the way that may not be
        // searched, say): creating the new file reports why.
        case fs::file_type::not_found:
        case fs::file_type::none:
            place.kind = OutputKind::missing;
            break;
        case fs::file_type::directory:
            place.kind = OutputKind::folder;
            break;
        default:
            place.kind = OutputKind::in_place;
            break;
    }
    place.path = place.kind == OutputKind::in_place ? path : resolved_target(path);
    return 0;
}

#else

#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace {

// Linux gives up after as many links in a row.
constexpr int MOST_LINKS_FOLLOWED = 40;

// A folder needs only to be searched to work in it, not read.
#if defined(O_PATH)
constexpr int FOLDER_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int FOLDER_FLAGS = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

int last_error() { return errno != 0 ? errno : EIO; }

// Opens the folder part of path, counted from base, and leaves the last
// name in name ("." for a path that ends in a slash).
int open_folder_of(int base, const std::string& path, int& folder, std::string& name) {
    const std::size_t slash = path.rfind('/');
    const bool in_folder = slash != std::string::npos;
    const std::string folder_part(in_folder ? path.substr(0, slash == 0 ? 1 : slash) : std::string(1, '.'));
    name.assign(path, in_folder ? slash + 1 : 0);
    if (name.empty()) name.push_back('.');
    folder = openat(base, folder_part.c_str(), FOLDER_FLAGS);
    return folder >= 0 ? 0 : last_error();
}

int read_link(int folder, const std::string& name, std::size_t size_hint, std::string& target) {
    std::vector<char> buffer(size_hint + 2);
    for (;;) {
        const ssize_t length = readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
        if (length < 0) return last_error();
        if (static_cast<std::size_t>(length) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(length));
            return 0;
        }
        // The link was made longer since it was looked at.
        buffer.resize(buffer.size() * 2);
    }
}

OutputKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return OutputKind::regular;
    if (S_ISDIR(mode)) return OutputKind::folder;
    return OutputKind::in_place;
}

}  // namespace

OutputPlace::~OutputPlace() {
    if (folder >= 0) close(folder);
}

int find_output_place(const std::filesystem::path& path, OutputPlace& place) {
    if (const int error = open_folder_of(AT_FDCWD, path.native(), place.folder, place.name)) return error;
    for (int links = 0;; ++links) {
        if (fstatat(place.folder, place.name.c_str(), &place.existing, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return last_error();
            place.kind = OutputKind::missing;
            return 0;
        }
        if (!S_ISLNK(place.existing.st_mode)) {
            place.kind = kind_of(place.existing.st_mode);
            return 0;
        }
        if (links == MOST_LINKS_FOLLOWED) return ELOOP;
        std::string target;
        if (const int error =
                read_link(place.folder, place.name, static_cast<std::size_t>(place.existing.st_size), target))
            return error;
        int next_folder = -1;
        const int error = open_folder_of(place.folder, target, next_folder, place.name);
        close(place.folder);
        place.folder = next_folder;
        if (error != 0) return error;
    }
}

#endif
