#include "temporary_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/termination_signals.h"
#include "unique_name.h"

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

int TemporaryFile::create(const OutputPlace& target) {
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
        if (descriptor_ >= 0) return 0;
        const int open_error = current_error_number();
        CloseHandle(file);
        discard();
        return open_error;
    }
    return error == ERROR_FILE_EXISTS ? EEXIST : error_number_of(error);
}

int TemporaryFile::commit() {
    const int closed = _close(descriptor_);
    descriptor_ = -1;
    if (closed != 0) {
        const int close_error = current_error_number();
        discard();
        return close_error;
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
        if (moved) return 0;
        if (!held_by_another_process(error)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
    discard();
    return error_number_of(error);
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

