#include "temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

mode_t creation_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

std::FILE* create_temporary_file_for(const std::filesystem::path& target, std::filesystem::path& temporary_path) {
    mode_t mode = creation_mode();
    struct stat existing {};
    if (stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        // Opening the target for writing would fail here; replacing it must too.
        if (access(target.c_str(), W_OK) != 0) return nullptr;
        mode = existing.st_mode & 07777;
    }

    std::string name = (target.parent_path() / ".common_colours-XXXXXX").string();
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) return nullptr;
    std::FILE* file = nullptr;
    if (fchmod(descriptor, mode) == 0) file = fdopen(descriptor, "wb");
    if (file == nullptr) {
        const int error = errno;
        close(descriptor);
        unlink(name.c_str());
        errno = error;
        return nullptr;
    }
    temporary_path = name;
    return file;
}
