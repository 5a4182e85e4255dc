#include "temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "termination_signals.h"

namespace {

mode_t creation_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// What the new file takes over from the file it replaces. The special bits
// stay behind: bytes from the inputs must not become a set-ID program.
int take_over(int descriptor, const struct stat* existing) {
    if (existing == nullptr) return fchmod(descriptor, creation_mode()) == 0 ? 0 : errno;
    // Only root may give a file away; anyone else keeps their own.
    if (fchown(descriptor, existing->st_uid, existing->st_gid) != 0 && errno != EPERM) return errno;
    return fchmod(descriptor, existing->st_mode & 0777) == 0 ? 0 : errno;
}

}  // namespace

int temporary_file_create(const std::filesystem::path& target, TemporaryFile& temporary) {
    struct stat existing {};
    const bool replacing = stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    // Opening the target for writing would fail here; replacing it must too.
    if (replacing && access(target.c_str(), W_OK) != 0) return errno;

    temporary.path = (target.parent_path() / ".common_colours-XXXXXX").string();
    hold_termination_signals();
    const int descriptor = mkstemp(temporary.path.data());
    const int create_error = errno;
    if (descriptor >= 0) remove_on_termination(temporary.path.c_str());
    release_termination_signals();
    if (descriptor < 0) return create_error;

    int error = take_over(descriptor, replacing ? &existing : nullptr);
    if (error == 0) {
        temporary.file = fdopen(descriptor, "wb");
        if (temporary.file != nullptr) return 0;
        error = errno;
    }
    close(descriptor);
    temporary_file_discard(temporary);
    return error;
}

int temporary_file_commit(TemporaryFile& temporary, const std::filesystem::path& target) {
    hold_termination_signals();
    const int error = std::rename(temporary.path.c_str(), target.c_str()) == 0 ? 0 : errno;
    if (error == 0) remove_on_termination(nullptr);
    release_termination_signals();
    return error;
}

void temporary_file_discard(TemporaryFile& temporary) {
    hold_termination_signals();
    unlink(temporary.path.c_str());
    remove_on_termination(nullptr);
    release_termination_signals();
}
