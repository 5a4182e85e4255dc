#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "failed_at.h"
#include "outputs/replace_file.h"
#include "platform/error_codes_windows.h"
#include "platform/handle_windows.h"
#include "temporary_file.h"
#include "platform/system_calls_windows.h"
#include "write_access.h"
#include "write_whole.h"

namespace {

// Whether the user may remove the file, by its own access list or by the
// folder's: only then can it be replaced. Another process that holds it
// open without sharing its deletion only delays that.
bool may_remove(const OutputPlace& place) {
    const OpenHandle file{system_calls.CreateFileW(place.path.c_str(), DELETE, SHARE_ALL, nullptr, OPEN_EXISTING,
                                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    return file.is_open() || GetLastError() != ERROR_ACCESS_DENIED || refused_as_delete_pending();
}

int set_end_of_file(HANDLE file, LONGLONG size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    return system_calls.SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) ? 0 : last_error_number();
}

// Writes size bytes from offset on through the descriptor's handle.
int write_at(int descriptor, LONGLONG offset, const std::uint8_t* bytes, std::size_t size) {
    LARGE_INTEGER position{};
    position.QuadPart = offset;
    if (!system_calls.SetFilePointerEx(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)), position, nullptr,
                                       FILE_BEGIN))
        return last_error_number();
    return write_whole(descriptor, bytes, size);
}

// A regular file the user may write but not replace (the folder refuses a
// new file, the file's access list may not be read, or the file may not be
// removed or renamed over), written into itself as ">" writes it, but
// without loss: the whole image is ready before the first byte; room for
// all of it is taken before any old byte is overwritten, so that a full
// disk fails with the old content whole; the bytes are flushed; the old
// tail is cut last. The room is reserved where the file system can
// reserve it (NTFS), and in any case taken by writing the part beyond the
// old end first, which a full disk refuses while the old bytes are still
// there; the old bytes are then overwritten in the blocks they already
// have. A crash or a kill during the write itself can still leave it part
// new, part old.
int write_into_regular_file(const OutputPlace& place, const std::uint8_t* bytes, std::size_t size) {
    if (const int refused = may_write_now(place.path.native()); refused != 0) return refused;
    OpenHandle file{system_calls.CreateFileW(place.path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, SHARE_ALL,
                                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (!file.is_open()) return last_error_number();
    LARGE_INTEGER old_size{};
    if (!system_calls.GetFileSizeEx(file.handle, &old_size)) return last_error_number();
    const auto new_size = static_cast<LONGLONG>(size);
    if (new_size > old_size.QuadPart) {
        FILE_ALLOCATION_INFO allocation{};
        allocation.AllocationSize.QuadPart = new_size;
        // Only a hint where it fails: the write beyond the end takes the room.
        system_calls.SetFileInformationByHandle(file.handle, FileAllocationInfo, &allocation, sizeof allocation);
    }
    forget_last_error();
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file.handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) return last_error_number();
    file.handle = INVALID_HANDLE_VALUE;  // the descriptor owns it now
    const HANDLE written = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    const LONGLONG kept = new_size < old_size.QuadPart ? new_size : old_size.QuadPart;
    const auto kept_bytes = static_cast<std::size_t>(kept);
    int error = 0;
    if (new_size > kept) {
        error = write_at(descriptor, kept, bytes + kept_bytes, size - kept_bytes);
        if (error == 0 && !system_calls.FlushFileBuffers(written)) error = last_error_number();
        // Back to the old length, the old bytes untouched.
        if (error != 0) set_end_of_file(written, old_size.QuadPart);
    }
    if (error == 0) error = write_at(descriptor, 0, bytes, kept_bytes);
    if (error == 0 && !system_calls.FlushFileBuffers(written)) error = last_error_number();
    if (error == 0) error = set_end_of_file(written, new_size);
    if (error == 0) {
        // Marked for the next backup, as new content always is; the
        // attributes that may be set are kept.
        constexpr DWORD SETTABLE = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                   FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                   FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        FILE_BASIC_INFO information{};
        if (system_calls.GetFileInformationByHandleEx(written, FileBasicInfo, &information, sizeof information) &&
            (information.FileAttributes & FILE_ATTRIBUTE_ARCHIVE) == 0) {
            FILE_BASIC_INFO marked{};  // a time of 0 is left as it is
            marked.FileAttributes = (information.FileAttributes & SETTABLE) | FILE_ATTRIBUTE_ARCHIVE;
            system_calls.SetFileInformationByHandle(written, FileBasicInfo, &marked, sizeof marked);
        }
        if (!system_calls.FlushFileBuffers(written)) error = last_error_number();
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
        if (const int refused = may_write_now(place.path.native()); refused != 0)
            return failed_at(OutputStep::opening, refused);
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
