#include "temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/termination_signals.h"
#include "unique_name.h"

#if defined(O_TMPFILE) && !defined(COMMON_COLOURS_PORTABLE_POSIX)
#define COMMON_COLOURS_UNNAMED_FILES 1
#endif

namespace {

// Another file has the unique name just made up: the next try takes another.
bool name_taken(int error) { return error == EEXIST; }

#ifdef COMMON_COLOURS_UNNAMED_FILES

// File systems without unnamed files, and kernels that predate them.
bool unnamed_files_unsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Gives the unnamed file open as descriptor the name in folder. Linking
// through /proc works for every user; without /proc, linking the
// descriptor itself works only for a process that may search any folder.
int name_unnamed_file(int descriptor, int folder, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    if (linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return current_error_number();
    return linkat(descriptor, "", folder, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : current_error_number();
}

#endif

}  // namespace

TemporaryFile::~TemporaryFile() { discard(); }

int TemporaryFile::create(const OutputPlace& target) {
    target_ = &target;
#ifdef COMMON_COLOURS_UNNAMED_FILES
    // With no name, nobody else can open it, and a process killed at any
    // moment leaves nothing: it is made as ">" would make it, with the
    // umask or the folder's default ACL.
    descriptor_ = openat(target.folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (descriptor_ >= 0) {
        unnamed_ = true;
        return 0;
    }
    if (!unnamed_files_unsupported(errno)) return current_error_number();
#endif
    // A named file is private until complete, since anyone who may search
    // the folder could open it by name.
    private_ = true;
    int error = EEXIST;
    for (int attempt = 0; attempt < NAME_ATTEMPTS && name_taken(error); ++attempt) {
        std::string name = unique_name(std::string(".common_colours-"));
        hold_termination_signals();
        descriptor_ = openat(target.folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        error = descriptor_ >= 0 ? 0 : current_error_number();
        if (error == 0) {
            name_ = std::move(name);
            remove_on_termination_at(target.folder, name_.c_str());
        }
        release_termination_signals();
    }
    return error;
}

int TemporaryFile::commit() {
    int error = 0;
#ifdef COMMON_COLOURS_UNNAMED_FILES
    // A unique name first, since linking cannot replace the target; the
    // signal handler knows it from the moment it exists.
    if (unnamed_) {
        error = EEXIST;
        for (int attempt = 0; attempt < NAME_ATTEMPTS && name_taken(error); ++attempt) {
            std::string name = unique_name(std::string(".common_colours-"));
            hold_termination_signals();
            error = name_unnamed_file(descriptor_, target_->folder, name);
            if (error == 0) {
                name_ = std::move(name);
                remove_on_termination_at(target_->folder, name_.c_str());
            }
            release_termination_signals();
        }
    }
#endif
    const int closed = close(descriptor_);
    descriptor_ = -1;
    if (error == 0 && closed != 0) error = current_error_number();
    if (error == 0) {
        hold_termination_signals();
        error = renameat(target_->folder, name_.c_str(), target_->folder, target_->name.c_str()) == 0 ? 0
                                                                                                        : current_error_number();
        if (error == 0) {
            remove_on_termination_at(AT_FDCWD, nullptr);
            name_.clear();
        }
        release_termination_signals();
    }
    if (error != 0) discard();
    return error;
}

void TemporaryFile::discard() {
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = -1;
    if (name_.empty()) return;
    hold_termination_signals();
    unlinkat(target_->folder, name_.c_str(), 0);
    remove_on_termination_at(AT_FDCWD, nullptr);
    name_.clear();
    release_termination_signals();
}

