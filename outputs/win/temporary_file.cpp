#include "temporary_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "file_security.h"
#include "platform/error_codes_windows.h"
#include "platform/handle_windows.h"
#include "platform/termination_signals.h"
#include "unique_name.h"
#include "platform/system_calls_windows.h"
#include "write_access.h"

namespace {

// The pauses between tries at replacing an output that is held open, with a
// last try after the last one: about a second in all.
constexpr int REPLACE_PAUSES_MS[] = {10, 20, 40, 80, 160, 320, 370};

// Classes newer than the headers this is built with may name.
constexpr auto FILE_RENAME_INFO_EX = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD RENAME_REPLACE_IF_EXISTS = 0x1;
constexpr DWORD RENAME_POSIX_SEMANTICS = 0x2;
constexpr auto FILE_DISPOSITION_INFO_EX = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr ULONG FILE_DISPOSITION_DELETE = 0x1;
constexpr ULONG FILE_DISPOSITION_ON_CLOSE = 0x8;

// What a refused rename means. Another process holding the output open, as
// virus scanners, search indexers and other runs do for a moment, is worth
// waiting for, whatever it shares: a holder that refuses others its
// deletion gives a sharing violation, one that shares it makes Windows
// (and wine, for any holder) refuse to replace a file that is open at all
// as "access denied". That access denied stands for a refusal at once only
// where the access list refuses removing the file; otherwise only the wait
// tells a holder from a folder that refuses the rename. The looks at the
// output share everything, so that no other run is refused for them.
struct RefusedRename {
    DWORD reason;
    bool worth_waiting;
};

RefusedRename classify_refused_rename(DWORD error, const std::wstring& output) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return {ERROR_SHARING_VIOLATION, true};
    if (error != ERROR_ACCESS_DENIED) return {error, false};
    const OpenHandle removable{system_calls.CreateFileW(output.c_str(), DELETE, SHARE_ALL, nullptr, OPEN_EXISTING,
                                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    if (removable.is_open()) return {ERROR_ACCESS_DENIED, true};
    const DWORD opening = GetLastError();
    if (opening == ERROR_SHARING_VIOLATION || opening == ERROR_LOCK_VIOLATION) return {ERROR_SHARING_VIOLATION, true};
    return {ERROR_ACCESS_DENIED, opening != ERROR_ACCESS_DENIED || refused_as_delete_pending()};
}

// Whether any other process has the output open now, once the wait is
// over: only an open that shares nothing tells, and it is made once, at
// the end, where a refusal outlived the wait.
bool held_by_another(const std::wstring& output) {
    const OpenHandle alone{system_calls.CreateFileW(output.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    return !alone.is_open() && GetLastError() == ERROR_SHARING_VIOLATION;
}

// The folder part of a name, with its last separator.
std::wstring folder_of(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

DWORD attributes_of(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return system_calls.GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ? data.dwFileAttributes : 0;
}

// Whether the system can take a delete-on-close mark off again
// (FileDispositionInfoEx, from Windows 10 1809): until it shows it cannot.
// Wine cannot.
bool on_close_mark_comes_off = true;

// Sets or takes off the mark the file was made with.
bool set_disposition(HANDLE file, bool on_close, bool deleted) {
    if (on_close) {
        ULONG flags = FILE_DISPOSITION_ON_CLOSE | (deleted ? FILE_DISPOSITION_DELETE : 0);
        return system_calls.SetFileInformationByHandle(file, FILE_DISPOSITION_INFO_EX, &flags, sizeof flags) != 0;
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleted ? TRUE : FALSE;
    return system_calls.SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

}  // namespace

TemporaryFile::~TemporaryFile() { discard(); }

bool TemporaryFile::mark_for_deletion(bool deleted) {
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor_));
    if (!set_disposition(file, marked_on_close_, deleted)) return false;
    mark_ = !deleted ? Mark::none : marked_on_close_ ? Mark::on_close : Mark::pending;
    return true;
}

int TemporaryFile::create(const OutputPlace& place) {
    place_ = &place;
    // Made with the old file's access, so that nobody may ever open the new
    // one who could not open the old; encrypted where the old one is, as
    // only its creation can make a file so.
    OldFileAccess old_access;
    const bool replacing = place.kind == OutputKind::regular;
    if (replacing)
        if (const int refused = old_access.read(place.path.native()); refused != 0) return refused;
    SECURITY_ATTRIBUTES* const security = replacing ? old_access.for_new_file() : nullptr;
    const DWORD encrypted = replacing ? attributes_of(place.path.native()) & FILE_ATTRIBUTE_ENCRYPTED : 0;
    const std::wstring prefix = folder_of(place.path.native()) + L".common_colours-";
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < NAME_ATTEMPTS && error == ERROR_FILE_EXISTS; ++attempt) {
        std::wstring path = unique_name(prefix);
        const TerminationSignalsHeld held;
        // The right to delete it is asked for now, while the creator is
        // granted whatever it asks: an old access list may grant the user
        // none, and the file must still be removable and renamable through
        // its handle. Shared for deletion, so that the signal handler can
        // remove it by its name where it cannot be marked.
        const bool on_close = on_close_mark_comes_off;
        const HANDLE file = system_calls.CreateFileW(
            path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, security, CREATE_NEW,
            FILE_ATTRIBUTE_NORMAL | encrypted | (on_close ? FILE_FLAG_DELETE_ON_CLOSE : 0), nullptr);
        error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        if (file == INVALID_HANDLE_VALUE) continue;
        if (on_close && !set_disposition(file, true, true)) {
            // The system knows no mark that comes off: this empty file goes
            // with its handle, and another is made with a pending deletion.
            on_close_mark_comes_off = false;
            CloseHandle(file);
            error = ERROR_FILE_EXISTS;
            continue;
        }
        forget_last_error();
        descriptor_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
        if (descriptor_ < 0) {
            const int open_error = last_error_number();
            CloseHandle(file);
            if (!on_close) DeleteFileW(path.c_str());
            return open_error;
        }
        path_ = std::move(path);
        marked_on_close_ = on_close;
        mark_ = on_close ? Mark::on_close : Mark::none;
        // Otherwise marked at once, so that a process ended by
        // TerminateProcess or a crash leaves it to the system to remove;
        // where the file system cannot mark it at all, the signal handler
        // removes it by name.
        if (!on_close && !mark_for_deletion(true)) remove_on_termination(path_.c_str());
    }
    if (descriptor_ < 0) return windows_error_number(error);
    if (replacing) old_access.give_owner(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor_)));
    return 0;
}

// Renamed through its own handle, which holds the right to, over the output;
// with POSIX semantics where the system offers them, so that an output open
// in another process that shares its deletion is replaced at once.
unsigned long TemporaryFile::rename_over_output() const {
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor_));
    const std::wstring& output = place_->path.native();
    // The name follows the fixed part of the record, ended by a null.
    const std::size_t name_bytes = output.size() * sizeof(wchar_t);
    std::vector<unsigned char> record(sizeof(FILE_RENAME_INFO) + name_bytes);
    auto* const rename = reinterpret_cast<FILE_RENAME_INFO*>(record.data());
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name_bytes);
    std::memcpy(rename->FileName, output.data(), name_bytes);
    const DWORD flags = RENAME_REPLACE_IF_EXISTS | RENAME_POSIX_SEMANTICS;
    std::memcpy(record.data(), &flags, sizeof flags);  // the Flags that share ReplaceIfExists's place
    if (system_calls.SetFileInformationByHandle(file, FILE_RENAME_INFO_EX, rename, static_cast<DWORD>(record.size())))
        return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    // Older systems, and file systems without POSIX semantics, take the
    // plain rename.
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION)
        return error;
    std::memset(record.data(), 0, sizeof flags);
    rename->ReplaceIfExists = TRUE;
    return system_calls.SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(record.size()))
               ? ERROR_SUCCESS
               : GetLastError();
}

int TemporaryFile::commit() {
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor_));
    if (place_->kind == OutputKind::regular) take_over_attributes(file, place_->path.native());
    // The bytes reach the disk before the name moves, so that a crash
    // leaves the old file or the whole new one.
    if (!system_calls.FlushFileBuffers(file)) {
        const int error = last_error_number();
        discard();
        return error;
    }
    const std::wstring& output = place_->path.native();
    RefusedRename refused{ERROR_SUCCESS, false};
    for (std::size_t attempt = 0;; ++attempt) {
        // Whatever has the name now is what the rename replaces: a file
        // moved onto it meanwhile that the user may not write stays.
        if (const int not_writable = may_write_now(output); not_writable != 0) {
            discard();
            return not_writable;
        }
        DWORD renamed = ERROR_SUCCESS;
        {
            // The mark goes just before the rename and comes back at once
            // if the rename fails; a console event waits for both.
            const TerminationSignalsHeld held;
            const bool was_marked = mark_ != Mark::none;
            if (was_marked && !mark_for_deletion(false)) {
                const int error = last_error_number();
                discard();
                return error;
            }
            renamed = rename_over_output();
            if (renamed == ERROR_SUCCESS) {
                remove_on_termination(nullptr);
                path_.clear();
                // The new name reaches the disk too.
                const int flushed = system_calls.FlushFileBuffers(file) ? 0 : last_error_number();
                forget_last_error();
                const int closed = _close(descriptor_) == 0 ? 0 : last_error_number();
                descriptor_ = -1;
                return flushed != 0 ? flushed : closed;
            }
            if (was_marked) mark_for_deletion(true);
        }
        refused = classify_refused_rename(renamed, output);
        if (!refused.worth_waiting || attempt == std::size(REPLACE_PAUSES_MS)) break;
        system_calls.Sleep(static_cast<DWORD>(REPLACE_PAUSES_MS[attempt]));
    }
    // An access denied that outlived the wait with nobody holding the file
    // is the folder's: the caller may write the file into itself.
    if (refused.worth_waiting && refused.reason == ERROR_ACCESS_DENIED && held_by_another(output))
        refused.reason = ERROR_SHARING_VIOLATION;
    discard();
    return windows_error_number(refused.reason);
}

void TemporaryFile::discard() {
    const TerminationSignalsHeld held;
    if (descriptor_ >= 0) _close(descriptor_);
    descriptor_ = -1;
    if (path_.empty()) return;
    // A file marked for deletion went with its handle.
    if (mark_ == Mark::none) DeleteFileW(path_.c_str());
    mark_ = Mark::none;
    remove_on_termination(nullptr);
    path_.clear();
}
