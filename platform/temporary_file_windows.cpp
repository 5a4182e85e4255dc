#include "temporary_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <thread>

#include "file_security_windows.h"
#include "platform/termination_signals.h"
#include "unique_name.h"
#include "windows_error.h"

namespace {

// Another process holding the target open for a moment, as virus scanners
// and search indexers do with every new file.
bool held_by_another_process(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

// The pauses between tries at replacing a target that is held open, with a
// last try after the last one: about a second in all.
constexpr int REPLACE_PAUSES_MS[] = {10, 20, 40, 80, 160, 320, 370};

// A move refused as "access denied" may be refused because the target is
// open without sharing its deletion: that it is in use is then the reason.
DWORD reason_of_refused_move(DWORD error, const std::wstring& target) {
    if (error != ERROR_ACCESS_DENIED) return error;
    const HANDLE probe = CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return error;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION ? ERROR_SHARING_VIOLATION : error;
}

// The folder part of a name, with its last separator.
std::wstring folder_of(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

}  // namespace

TemporaryFile::~TemporaryFile() { discard(); }

int TemporaryFile::create(const OutputPlace& target) {
    target_ = &target;
    // Made with the old file's access, so that nobody may ever open the new
    // one who could not open the old.
    OldFileAccess old_access;
    if (target.kind == OutputKind::regular)
        if (const int refused = old_access.read(target.path.native()); refused != 0) return refused;
    SECURITY_ATTRIBUTES* const security = target.kind == OutputKind::regular ? old_access.for_new_file() : nullptr;
    const std::wstring prefix = folder_of(target.path.native()) + L".common_colours-";
    DWORD error = ERROR_FILE_EXISTS;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < NAME_ATTEMPTS && error == ERROR_FILE_EXISTS; ++attempt) {
        std::wstring path = unique_name(prefix);
        const TerminationSignalsHeld held;
        // Shared for deletion, so that the signal handler can remove it
        // while it is still open.
        file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, security, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        if (file != INVALID_HANDLE_VALUE) {
            path_ = std::move(path);
            remove_on_termination(path_.c_str());
        }
    }
    if (file == INVALID_HANDLE_VALUE) return windows_error_number(error);
    if (target.kind == OutputKind::regular) old_access.give_owner(file);
    forget_c_library_error();
    descriptor_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (descriptor_ >= 0) return 0;
    const int open_error = last_c_library_error();
    CloseHandle(file);
    discard();
    return open_error;
}

int TemporaryFile::commit() {
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor_));
    if (target_->kind == OutputKind::regular) take_over_attributes(file, target_->path.native());
    // The bytes reach the disk before the name moves, so that a crash
    // leaves the old file or the whole new one.
    const int flushed = FlushFileBuffers(file) ? 0 : last_windows_error();
    forget_c_library_error();
    const int closed = _close(descriptor_) == 0 ? 0 : last_c_library_error();
    descriptor_ = -1;
    if (flushed != 0 || closed != 0) {
        discard();
        return flushed != 0 ? flushed : closed;
    }
    DWORD error = ERROR_SUCCESS;
    for (std::size_t attempt = 0;; ++attempt) {
        {
            const TerminationSignalsHeld held;
            const bool moved = MoveFileExW(path_.c_str(), target_->path.c_str(),
                                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
            error = moved ? ERROR_SUCCESS : GetLastError();
            if (moved) {
                remove_on_termination(nullptr);
                path_.clear();
                return 0;
            }
        }
        if (!held_by_another_process(error) || attempt == std::size(REPLACE_PAUSES_MS)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(REPLACE_PAUSES_MS[attempt]));
    }
    error = reason_of_refused_move(error, target_->path.native());
    discard();
    return windows_error_number(error);
}

void TemporaryFile::discard() {
    if (descriptor_ >= 0) _close(descriptor_);
    descriptor_ = -1;
    if (path_.empty()) return;
    const TerminationSignalsHeld held;
    DeleteFileW(path_.c_str());
    remove_on_termination(nullptr);
    path_.clear();
}
