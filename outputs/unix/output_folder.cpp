#include "output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/failure.h"
#include "platform/system_calls_posix.h"

namespace {

// A folder needs only to be searched to work in it, not read.
#if defined(O_PATH)
constexpr int FOLDER_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int FOLDER_FLAGS = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// The folder that holds an output's name, where the temporary file is made
// and which is synced once the name is given: opened for reading where the
// user may read it, so that it needs no second descriptor for the sync.
int open_output_folder(int from, const char* path) {
    const int readable = system_calls.openat(from, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (readable >= 0 || errno != EACCES) return readable;
    return system_calls.openat(from, path, FOLDER_FLAGS, 0);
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

}  // namespace

OpenedFolder open_folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const bool in_folder = slash != std::string::npos;
    const std::string folder_part(in_folder ? path.substr(0, slash == 0 ? 1 : slash) : std::string(1, '.'));
    std::string name(path, in_folder ? slash + 1 : 0);
    if (name.empty()) name.push_back('.');
    const int folder = open_output_folder(AT_FDCWD, folder_part.c_str());
    return {folder >= 0 ? 0 : last_error_number(), folder, std::move(name)};
}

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
