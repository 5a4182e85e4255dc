// Files as the POSIX tests set them up and look at them. POSIX only.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

inline bool running_as_root() { return geteuid() == 0; }

// A look that fails throws, with the name and the reason: the test stops
// there rather than going on to compare a record of zeros, which an owner
// of root or a mode of none would match.

// The file the name leads to, through any links.
inline struct stat status_of(const std::filesystem::path& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        throw std::system_error(errno, std::generic_category(), "stat " + path.string());
    return status;
}

// The name itself, a link as a link.
inline struct stat link_status_of(const std::filesystem::path& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0)
        throw std::system_error(errno, std::generic_category(), "lstat " + path.string());
    return status;
}

inline void change_mode(const std::filesystem::path& path, mode_t mode) {
    if (chmod(path.c_str(), mode) != 0) throw std::runtime_error("chmod failed: " + path.string());
}

inline void change_owner(const std::filesystem::path& path, uid_t owner, gid_t group) {
    if (chown(path.c_str(), owner, group) != 0) throw std::runtime_error("chown failed: " + path.string());
}

inline std::string text_of(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void write_text(const std::filesystem::path& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    change_mode(path, mode);
}

// Changes the working folder and brings the old one back on leaving.
struct WorkingFolderKept {
    int saved = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ~WorkingFolderKept() {
        if (saved >= 0 && fchdir(saved) == 0) close(saved);
    }
};
