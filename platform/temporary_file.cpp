#include "temporary_file.h"

#include <cerrno>
#include <chrono>
#include <random>

#include "platform/termination_signals.h"

namespace {

constexpr int NAME_ATTEMPTS = 100;

// A new name for each try until one does not exist yet, as mkstemp does.
template <typename Text>
Text unique_name(Text prefix) {
    static std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ std::random_device{}()));
    constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < 8; ++i) prefix += static_cast<typename Text::value_type>(LETTERS[generator() % 62]);
    return prefix;
}

}  // namespace

#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <thread>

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
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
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

// Another process holding the target open for a moment, as virus scanners
// and search indexers do with every new file.
bool held_by_another_process(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

// The pauses between tries at replacing a target that is held open: about
// a second in all.
constexpr int REPLACE_PAUSES_MS[] = {10, 20, 40, 80, 160, 320, 370};

}  // namespace

TemporaryFile::~TemporaryFile() { discard(); }

Failure<OutputFailure> TemporaryFile::create(const OutputPlace& target) {
    target_ = &target;
    const std::wstring prefix = (target.path.parent_path() / L".common_colours-").wstring();
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < NAME_ATTEMPTS && error == ERROR_FILE_EXISTS; ++attempt) {
        std::wstring path = unique_name(prefix);
        hold_termination_signals();
        // Shared for deletion, so that the signal handler can remove it
        // while it is still open.
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        if (file != INVALID_HANDLE_VALUE) {
            path_ = std::move(path);
            remove_on_termination(path_.c_str());
        }
        release_termination_signals();
        if (file == INVALID_HANDLE_VALUE) continue;
        descriptor_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
        if (descriptor_ >= 0) return write_succeeded();
        const Failure<OutputFailure> open_failure = cannot_write_now();
        CloseHandle(file);
        discard();
        return open_failure;
    }
    return cannot_write(error == ERROR_FILE_EXISTS ? EEXIST : error_number_of(error));
}

Failure<OutputFailure> TemporaryFile::commit() {
    const int closed = _close(descriptor_);
    descriptor_ = -1;
    if (closed != 0) {
        const Failure<OutputFailure> close_failure = cannot_write_now();
        discard();
        return close_failure;
    }
    DWORD error = ERROR_SUCCESS;
    for (const int pause_ms : REPLACE_PAUSES_MS) {
        hold_termination_signals();
        const bool moved = MoveFileExW(path_.c_str(), target_->path.c_str(), MOVEFILE_REPLACE_EXISTING);
        error = moved ? ERROR_SUCCESS : GetLastError();
        if (moved) {
            remove_on_termination(nullptr);
            path_.clear();
        }
        release_termination_signals();
        if (moved) return write_succeeded();
        if (!held_by_another_process(error)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
    discard();
    return cannot_write(error_number_of(error));
}

void TemporaryFile::discard() {
    if (descriptor_ >= 0) _close(descriptor_);
    descriptor_ = -1;
    if (path_.empty()) return;
    hold_termination_signals();
    DeleteFileW(path_.c_str());
    remove_on_termination(nullptr);
    path_.clear();
    release_termination_signals();
}

#else

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(O_TMPFILE) && !defined(COMMON_COLOURS_PORTABLE_POSIX)
#define COMMON_COLOURS_UNNAMED_FILES 1
#endif

namespace {

// Another file has the unique name just made up: the next try takes another.
bool name_taken(const Failure<OutputFailure>& failure) { return failure.error_number == EEXIST; }

#ifdef COMMON_COLOURS_UNNAMED_FILES

// File systems without unnamed files, and kernels that predate them.
bool unnamed_files_unsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Gives the unnamed file open as descriptor the name in folder. Linking
// through /proc works for every user; without /proc, linking the
// descriptor itself works only for a process that may search any folder.
Failure<OutputFailure> name_unnamed_file(int descriptor, int folder, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    if (linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return write_succeeded();
    if (errno != ENOENT) return cannot_write_now();
    return linkat(descriptor, "", folder, name.c_str(), AT_EMPTY_PATH) == 0 ? write_succeeded() : cannot_write_now();
}

#endif

}  // namespace

TemporaryFile::~TemporaryFile() { discard(); }

Failure<OutputFailure> TemporaryFile::create(const OutputPlace& target) {
    target_ = &target;
#ifdef COMMON_COLOURS_UNNAMED_FILES
    // With no name, nobody else can open it, and a process killed at any
    // moment leaves nothing: it is made as ">" would make it, with the
    // umask or the folder's default ACL.
    descriptor_ = openat(target.folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (descriptor_ >= 0) {
        unnamed_ = true;
        return write_succeeded();
    }
    if (!unnamed_files_unsupported(errno)) return cannot_write_now();
#endif
    // A named file is private until complete, since anyone who may search
    // the folder could open it by name.
    private_ = true;
    Failure<OutputFailure> failure = cannot_write(EEXIST);
    for (int attempt = 0; attempt < NAME_ATTEMPTS && name_taken(failure); ++attempt) {
        std::string name = unique_name(std::string(".common_colours-"));
        hold_termination_signals();
        descriptor_ = openat(target.folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        failure = descriptor_ >= 0 ? write_succeeded() : cannot_write_now();
        if (!failed(failure)) {
            name_ = std::move(name);
            remove_on_termination_at(target.folder, name_.c_str());
        }
        release_termination_signals();
    }
    return failure;
}

Failure<OutputFailure> TemporaryFile::commit() {
    Failure<OutputFailure> failure = write_succeeded();
#ifdef COMMON_COLOURS_UNNAMED_FILES
    // A unique name first, since linking cannot replace the target; the
    // signal handler knows it from the moment it exists.
    if (unnamed_) {
        failure = cannot_write(EEXIST);
        for (int attempt = 0; attempt < NAME_ATTEMPTS && name_taken(failure); ++attempt) {
            std::string name = unique_name(std::string(".common_colours-"));
            hold_termination_signals();
            failure = name_unnamed_file(descriptor_, target_->folder, name);
            if (!failed(failure)) {
                name_ = std::move(name);
                remove_on_termination_at(target_->folder, name_.c_str());
            }
            release_termination_signals();
        }
    }
#endif
    const int closed = close(descriptor_);
    descriptor_ = -1;
    if (!failed(failure) && closed != 0) failure = cannot_write_now();
    if (!failed(failure)) {
        hold_termination_signals();
        failure = renameat(target_->folder, name_.c_str(), target_->folder, target_->name.c_str()) == 0 ? write_succeeded()
                                                                                                        : cannot_write_now();
        if (!failed(failure)) {
            remove_on_termination_at(AT_FDCWD, nullptr);
            name_.clear();
        }
        release_termination_signals();
    }
    if (failed(failure)) discard();
    return failure;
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

#endif
