#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_permissions_posix.h"
#include "platform/failure.h"
#include "platform/replace_file.h"
#include "replace_file_forms.h"
#include "temporary_file.h"
#include "write_whole.h"

namespace {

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

int give_permissions(const TemporaryFile& temporary, const OutputPlace& place) {
    if (place.kind == OutputKind::regular)
        return take_over_permissions(temporary.descriptor(), place.descriptor, place.existing);
    return temporary.is_private() ? give_creation_permissions(temporary.descriptor(), place.folder) : 0;
}

}  // namespace

int write_in_place(const OutputPlace& place, const std::uint8_t* bytes, std::size_t size) {
    errno = 0;
    const int descriptor = open_in_place(place);
    if (descriptor < 0) return current_error_number();
    int error = write_whole(descriptor, bytes, size);
    errno = 0;
    if (close_descriptor(descriptor) != 0 && error == 0) error = current_error_number();
    return error;
}

// The kernel checked the write access when it opened the file.
int write_new_file(const OutputPlace& place, const std::uint8_t* bytes, std::size_t size) {
    TemporaryFile temporary;
    if (const int error = temporary.create(place); error != 0) return error;
    if (const int error = write_whole(temporary.descriptor(), bytes, size); error != 0) return temporary.give_up(error);
    // Only now, so that nobody else may open the file before it is complete.
    if (const int error = give_permissions(temporary, place); error != 0) return temporary.give_up(error);
    return temporary.commit();
}

int sync_replaced_folders() { return sync_named_folders(); }
