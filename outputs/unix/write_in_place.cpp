#include "write_in_place.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/failure.h"
#include "platform/linux_calls.h"
#include "platform/system_calls_posix.h"
#include "platform/termination_signals.h"
#include "write_whole.h"

namespace {

// The kernel's rule for the file size limit: a file may reach the limit
// but not pass it. A file system's own largest size is left to the
// reservation.
int check_file_size_limit(std::size_t size) {
    rlimit limit{};
    if (system_calls.getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return static_cast<std::uintmax_t>(size) > static_cast<std::uintmax_t>(limit.rlim_cur) ? EFBIG : 0;
}

#if defined(COMMON_COLOURS_LINUX) || (defined(_POSIX_ADVISORY_INFO) && _POSIX_ADVISORY_INFO > 0)
// A file system or a kernel that cannot reserve space; the C library's
// stand-in for posix_fallocate, which reads the file, fails with EBADF on
// one open for writing only. The file is then written without a reservation.
bool reservation_unsupported(int error) {
    return error == EOPNOTSUPP || error == ENOSYS || error == EINVAL || error == ENODEV || error == EBADF;
}
#endif

// Reserves the blocks for size bytes from the start of the file, filling
// any hole in the old part too.
int reserve_space(int descriptor, const struct stat& existing, std::size_t size) {
#ifdef COMMON_COLOURS_LINUX
    // Without changing the file's length, so that until the first new byte
    // a reader, a crash or a power cut finds the old file as it was.
    static_cast<void>(existing);
    if (system_calls.fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return 0;
    const int error = last_error_number();
    return reservation_unsupported(error) ? 0 : error;
#elif defined(_POSIX_ADVISORY_INFO) && _POSIX_ADVISORY_INFO > 0
    // posix_fallocate lengthens a file it reserves past the end, with
    // zeros: a failure takes them off again.
    const int error = system_calls.posix_fallocate(descriptor, 0, static_cast<off_t>(size));
    if (error == 0 || reservation_unsupported(error)) return 0;
    struct stat now {};
    if (system_calls.fstat(descriptor, &now) == 0 && now.st_size > existing.st_size) {
        const int ignored = system_calls.ftruncate(descriptor, existing.st_size);
        static_cast<void>(ignored);
    }
    return error;
#else
    // macOS has no posix_fallocate: the file is written without a
    // reservation.
    static_cast<void>(descriptor);
    static_cast<void>(existing);
    static_cast<void>(size);
    return 0;
#endif
}

int step_error(bool failed) { return failed ? last_error_number() : 0; }

}  // namespace

int write_regular_file_in_place(int descriptor, const struct stat& existing, const std::uint8_t* bytes,
                                std::size_t size) {
    errno = 0;
    if (const int error = check_file_size_limit(size); error != 0) return error;
    // From the reservation, which may lengthen the file, to the sync: a
    // signal that ends the run waits, and ends it once the file is whole.
    const TerminationSignalsHeld held;
    if (const int error = reserve_space(descriptor, existing, size); error != 0) return error;
    if (const int error = step_error(system_calls.lseek(descriptor, 0, SEEK_SET) != 0); error != 0) return error;
    if (const int error = write_whole(descriptor, bytes, size); error != 0) return error;
    errno = 0;
    if (const int error = step_error(system_calls.ftruncate(descriptor, static_cast<off_t>(size)) != 0); error != 0) return error;
    errno = 0;
    return step_error(system_calls.fsync(descriptor) != 0);
}
