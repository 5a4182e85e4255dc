#include "temporary_file.h"

#include <cerrno>

#include "termination_signals.h"

#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <random>
#include <string>

namespace {

// The errno of what MoveFileExW reports, for the message of a failed write.
int error_number_of(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        default:
            return EIO;
    }
}

}  // namespace

int temporary_file_create(const std::filesystem::path& target, TemporaryFile& temporary) {
    // Windows keeps no permission bits to take over, only the read-only
    // attribute, which makes writing the target fail here as opening it
    // for writing would.
    if (_waccess(target.c_str(), 0) == 0 && _waccess(target.c_str(), 2) != 0) return errno;

    std::random_device seed;
    std::mt19937 generator(seed());
    int descriptor = -1;
    int create_error = EEXIST;
    // A new name for each try until one does not exist yet, as mkstemp does.
    for (int attempt = 0; attempt < 100 && descriptor < 0 && create_error == EEXIST; ++attempt) {
        temporary.path = target.parent_path() / (L".common_colours-" + std::to_wstring(generator() % 1000000000u));
        hold_termination_signals();
        descriptor = _wopen(temporary.path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                            _S_IREAD | _S_IWRITE);
        create_error = errno;
        if (descriptor >= 0) remove_on_termination(temporary.path.c_str());
        release_termination_signals();
    }
    if (descriptor < 0) return create_error;

    temporary.file = _wfdopen(descriptor, L"wb");
    if (temporary.file != nullptr) return 0;
    const int error = errno;
    _close(descriptor);
    temporary_file_discard(temporary);
    return error;
}

int temporary_file_commit(TemporaryFile& temporary, const std::filesystem::path& target) {
    hold_termination_signals();
    const int error = MoveFileExW(temporary.path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)
                          ? 0
                          : error_number_of(GetLastError());
    if (error == 0) remove_on_termination(nullptr);
    release_termination_signals();
    return error;
}

void temporary_file_discard(TemporaryFile& temporary) {
    hold_termination_signals();
    _wunlink(temporary.path.c_str());
    remove_on_termination(nullptr);
    release_termination_signals();
}

#else

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

    std::string name = (target.parent_path() / ".common_colours-XXXXXX").string();
    hold_termination_signals();
    const int descriptor = mkstemp(name.data());
    const int create_error = errno;
    temporary.path = name;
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

#endif
