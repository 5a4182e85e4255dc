#include "platform/replace_file.h"

#include <cerrno>
#include <climits>

#include "file_permissions.h"
#include "output_place.h"
#include "temporary_file.h"
#include "write_whole.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "windows_error.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "linux_calls.h"
#endif

namespace {

#ifdef _WIN32

using Count = unsigned int;
constexpr std::size_t LARGEST_WRITE = 1u << 30;
int write_some(int descriptor, const std::uint8_t* bytes, Count count) { return _write(descriptor, bytes, count); }

// The C library's calls fail for a Windows reason, which is the one given.
void forget_error() { forget_c_library_error(); }
int last_error() { return last_c_library_error(); }

int open_in_place(const OutputPlace& place) {
    return _wopen(place.path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}

int close_descriptor(int descriptor) { return _close(descriptor); }

// A read-only file is refused as opening it for writing would refuse it.
int may_replace(const OutputPlace& place) {
    const DWORD attributes = GetFileAttributesW(place.path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? windows_error_number(ERROR_ACCESS_DENIED) : 0;
}

// The temporary file took the old file's access list when it was made,
// before any byte, and takes its attributes just before it takes its name.
int give_permissions(const TemporaryFile&, const OutputPlace&) { return 0; }

#else

using Count = std::size_t;
// Written in steps of this much, each step's write-back started at once, so
// that the sync before the file takes its name mostly finds it done.
constexpr std::size_t LARGEST_WRITE = std::size_t{8} << 20;
ssize_t write_some(int descriptor, const std::uint8_t* bytes, Count count) {
    const ssize_t written = write(descriptor, bytes, count);
#ifdef COMMON_COLOURS_LINUX
    // Only a hint: a pipe or a device refuses it, which changes nothing. A
    // step shorter than the largest is the last, and the sync that follows
    // at once starts its write-back anyway.
    if (written > 0 && static_cast<std::size_t>(written) == LARGEST_WRITE)
        sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    return written;
}

void forget_error() { errno = 0; }
int last_error() { return current_error_number(); }

// The kernel opened it already: a regular file is emptied as ">" empties
// it, anything else is written as it is.
int open_in_place(const OutputPlace& place) {
    const int descriptor = fcntl(place.descriptor, F_DUPFD_CLOEXEC, 0);
    if (descriptor >= 0 && S_ISREG(place.existing.st_mode) && ftruncate(descriptor, 0) != 0) {
        const int error = errno;
        close(descriptor);
        errno = error;
        return -1;
    }
    return descriptor;
}

// A regular file written in place is synced as a replaced one is; a device,
// FIFO or socket has nothing to sync.
int close_descriptor(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && fsync(descriptor) != 0) {
        const int error = errno;
        close(descriptor);
        errno = error;
        return -1;
    }
    return close(descriptor);
}

// The kernel checked the write access when it opened the file.
int may_replace(const OutputPlace&) { return 0; }

int give_permissions(const TemporaryFile& temporary, const OutputPlace& place) {
    if (place.kind == OutputKind::regular)
        return take_over_permissions(temporary.descriptor(), place.descriptor, place.existing);
    return temporary.is_private() ? give_creation_permissions(temporary.descriptor(), place.folder) : 0;
}

#endif

int write_in_place(const OutputPlace& place, const std::uint8_t* bytes, std::size_t size) {
    forget_error();
    const int descriptor = open_in_place(place);
    if (descriptor < 0) return last_error();
    int error = write_whole(descriptor, bytes, size);
    forget_error();
    if (close_descriptor(descriptor) != 0 && error == 0) error = last_error();
    return error;
}

int write_new_file(const OutputPlace& place, const std::uint8_t* bytes, std::size_t size) {
    if (place.kind == OutputKind::regular)
        if (const int refused = may_replace(place); refused != 0) return refused;
    TemporaryFile temporary;
    if (const int error = temporary.create(place); error != 0) return error;
    if (const int error = write_whole(temporary.descriptor(), bytes, size); error != 0)
        return error;
    // Only now, so that nobody else may open the file before it is complete.
    if (const int error = give_permissions(temporary, place); error != 0) return error;
    return temporary.commit();
}

}  // namespace

int write_whole(int descriptor, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        forget_error();
        const auto written = write_some(descriptor, bytes, static_cast<Count>(size < LARGEST_WRITE ? size : LARGEST_WRITE));
        if (written < 0 && errno == EINTR) continue;
        // A write of nothing would only repeat itself.
        if (written <= 0) return written == 0 ? ENOSPC : last_error();
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

int replace_file(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t size) {
    const FoundOutputPlace found = find_output_place(path);
    if (found.error != 0) return found.error;
    const OutputPlace& place = found.place;
    switch (place.kind) {
        case OutputKind::missing:
        case OutputKind::regular:
            return write_new_file(place, bytes, size);
        case OutputKind::folder:
            return EISDIR;
        case OutputKind::in_place:
            break;
    }
    return write_in_place(place, bytes, size);
}

#ifdef _WIN32
// A move made with MOVEFILE_WRITE_THROUGH is on disk when it returns.
int sync_replaced_folders() { return 0; }
#else
int sync_replaced_folders() { return sync_named_folders(); }
#endif
