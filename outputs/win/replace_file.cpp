#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "failed_at.h"
#include "outputs/replace_file.h"
#include "platform/error_codes_windows.h"
#include "platform/handle_windows.h"
#include "temporary_file.h"
#include "write_whole.h"

namespace {

// The existing file opened as ">" opens it, for writing, so that the
// system decides whether the user may write it: its access list, its
// owner's rights, a share mode that refuses writers. A read-only file is
// refused as Windows refuses to open it for writing (wine lets root open
// one). Returns 0 or the system's reason.
int may_write(const OutputPlace& place) {
    const OpenHandle file{CreateFileW(place.path.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (!file.is_open()) return last_error_number();
    FILE_BASIC_INFO information{};
    if (GetFileInformationByHandleEx(file.handle, FileBasicInfo, &information, sizeof information) &&
        (information.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
        return windows_error_number(ERROR_ACCESS_DENIED);
    return 0;
}

// Whether the user may remove the file, by its own access list or by the
// folder's: only then can it be replaced. Another process that holds it
// open without sharing its deletion only delays that.
bool may_remove(const OutputPlace& place) {
    const OpenHandle file{CreateFileW(place.path.c_str(), DELETE, SHARE_ALL, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    return file.is_open() || GetLastError() != ERROR_ACCESS_DENIED;
}

int set_end_of_file(HANDLE file, LONGLONG size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    return SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) ? 0 : last_error_number();
}

// A regular file the user may write but not replace (the folder refuses a
// new file, the file's access list may not be read, or the file may not be
// removed or renamed over), written into itself as ">" writes it, but
// without loss: the whole image is ready before the first byte; room for
// all of it is reserved before any old byte is overwritten, so that a full
// disk fails with the old content whole; the bytes are flushed; the old
// tail is cut last. A crash or a kill during the write itself can still
// leave it part new, part old.
int write_into_regular_file(const OutputPlace& place, const std::uint8_t* bytes, std::size_t size) {
    OpenHandle file{CreateFileW(place.path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (!file.is_open()) return last_error_number();
    LARGE_INTEGER old_size{};
    if (!GetFileSizeEx(file.handle, &old_size)) return last_error_number();
    const auto new_size = static_cast<LONGLONG>(size);
    if (new_size > old_size.QuadPart) {
        FILE_ALLOCATION_INFO allocation{};
        allocation.AllocationSize.QuadPart = new_size;
        // Where the file system reserves no room apart from the length
        // (wine), the length itself is set, and set back where it fails.
        if (!SetFileInformationByHandle(file.handle, FileAllocationInfo, &allocation, sizeof allocation)) {
            if (const int error = set_end_of_file(file.handle, new_size); error != 0) {
                set_end_of_file(file.handle, old_size.QuadPart);
                return error;
            }
        }
    }
    forget_last_error();
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file.handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) return last_error_number();
    file.handle = INVALID_HANDLE_VALUE;  // the descriptor owns it now
    int error = write_whole(descriptor, bytes, size);
    const HANDLE written = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (error == 0 && !FlushFileBuffers(written)) error = last_error_number();
    if (error == 0) error = set_end_of_file(written, new_size);
    if (error == 0) {
        // Marked for the next backup, as new content always is; the
        // attributes that may be set are kept.
        constexpr DWORD SETTABLE = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                   FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                   FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        FILE_BASIC_INFO information{};
        if (GetFileInformationByHandleEx(written, FileBasicInfo, &information, sizeof information) &&
            (information.FileAttributes & FILE_ATTRIBUTE_ARCHIVE) == 0) {
            FILE_BASIC_INFO marked{};  // a time of 0 is left as it is
            marked.FileAttributes = (information.FileAttributes & SETTABLE) | FILE_ATTRIBUTE_ARCHIVE;
            SetFileInformationByHandle(written, FileBasicInfo, &marked, sizeof marked);
        }
        if (!FlushFileBuffers(written)) error = last_error_number();
    }
    forget_last_error();
    if (_close(descriptor) != 0 && error == 0) error = last_error_number();
    return error;
}

// The folder refuses a new file, or the old file's access list may not be
// read: the file can be written only into itself.
bool only_in_place(int error) { return error == windows_error_number(ERROR_ACCESS_DENIED); }

// The file the place names, written as it is: a device.
OutputFailure write_in_place(const OutputPlace& place, const std::uint8_t* bytes, std::size_t size) {
    forget_last_error();
    const int descriptor =
        _wopen(place.path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0) return failed_at(OutputStep::opening, last_error_number());
    int error = write_whole(descriptor, bytes, size);
    forget_last_error();
    if (_close(descriptor) != 0 && error == 0) error = last_error_number();
    return failed_at(OutputStep::writing, error);
}

// The temporary file takes the old file's access list when it is made,
// before any byte, and its attributes just before it takes its name.
OutputFailure write_new_file(const OutputPlace& place, const std::uint8_t* bytes, std::size_t size) {
    const bool existing = place.kind == OutputKind::regular;
    if (existing) {
        if (const int refused = may_write(place); refused != 0) return failed_at(OutputStep::opening, refused);
        if (!may_remove(place)) return failed_at(OutputStep::writing, write_into_regular_file(place, bytes, size));
    }
    TemporaryFile temporary;
    if (const int error = temporary.create(place); error != 0)
        return failed_at(OutputStep::writing,
                         existing && only_in_place(error) ? write_into_regular_file(place, bytes, size) : error);
    if (const int error = write_whole(temporary.descriptor(), bytes, size); error != 0)
        return failed_at(OutputStep::writing, error);
    // A rename refused with no holder behind it (a folder that lets only a
    // file's owner replace it, as a sticky one does under wine) leaves
    // nothing, and the file is written into itself.
    const int committed = temporary.commit();
    if (existing && only_in_place(committed))
        return failed_at(OutputStep::writing, write_into_regular_file(place, bytes, size));
    return failed_at(OutputStep::naming, committed);
}

}  // namespace

// Where the name leads decides how the output is written.
OutputFailure replace_file(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t size) {
    const FoundOutputPlace found = find_output_place(path);
    if (found.error != 0) return failed_at(OutputStep::opening, found.error);
    const OutputPlace& place = found.place;
    switch (place.kind) {
        case OutputKind::missing:
        case OutputKind::regular:
            return write_new_file(place, bytes, size);
        case OutputKind::folder:
            return failed_at(OutputStep::opening, EISDIR);
        case OutputKind::in_place:
            break;
    }
    return write_in_place(place, bytes, size);
}

// Each rename is flushed through the file's handle once it is done.
OutputFailure sync_output_folders() { return {}; }
