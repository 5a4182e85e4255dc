#include "output_place.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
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

// The folder part of a path, opened, and the last name in it ("." for a
// path that ends in a slash); folder is -1 on failure.
struct OpenedFolder {
    int error;
    int folder;
    std::string name;
};

// Opens the folder part of path, counted from base.
OpenedFolder open_folder_of(int base, const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const bool in_folder = slash != std::string::npos;
    const std::string folder_part(in_folder ? path.substr(0, slash == 0 ? 1 : slash) : std::string(1, '.'));
    std::string name(path, in_folder ? slash + 1 : 0);
    if (name.empty()) name.push_back('.');
    const int folder = openat(base, folder_part.c_str(), FOLDER_FLAGS);
    return {folder >= 0 ? 0 : current_error_number(), folder, std::move(name)};
}

struct LinkTarget {
    int error;
    std::string target;
};

LinkTarget read_link(int folder, const std::string& name, std::size_t size_hint) {
    std::vector<char> buffer(size_hint + 2);
    for (;;) {
        const ssize_t length = readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
        if (length < 0) return {current_error_number(), {}};
        if (static_cast<std::size_t>(length) < buffer.size())
            return {0, std::string(buffer.data(), static_cast<std::size_t>(length))};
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

OutputPlace::OutputPlace(OutputPlace&& other) noexcept
    : kind(other.kind), folder(std::exchange(other.folder, -1)), name(std::move(other.name)), existing(other.existing) {}

FoundOutputPlace find_output_place(const std::filesystem::path& path) {
    FoundOutputPlace found{0, {}};
    OutputPlace& place = found.place;
    // Each folder reached takes the place of the one before.
    const auto enter = [&place](OpenedFolder opened) {
        if (place.folder >= 0) close(place.folder);
        place.folder = opened.folder;
        place.name = std::move(opened.name);
        return opened.error;
    };
    found.error = enter(open_folder_of(AT_FDCWD, path.native()));
    for (int links = 0; found.error == 0; ++links) {
        if (fstatat(place.folder, place.name.c_str(), &place.existing, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) found.error = current_error_number();
            place.kind = OutputKind::missing;
            break;
        }
        if (!S_ISLNK(place.existing.st_mode)) {
            place.kind = kind_of(place.existing.st_mode);
            break;
        }
        if (links == MOST_LINKS_FOLLOWED) {
            found.error = ELOOP;
            break;
        }
        LinkTarget link = read_link(place.folder, place.name, static_cast<std::size_t>(place.existing.st_size));
        found.error = link.error != 0 ? link.error : enter(open_folder_of(place.folder, link.target));
    }
    return found;
}

