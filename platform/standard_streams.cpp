#include "platform/standard_streams.h"

#include <cerrno>

#include "platform/failure.h"

#ifdef _WIN32

// A Windows process started without a standard handle has that stream bound
// to no descriptor at all, so no file the command opens can take its place:
// there is nothing to reserve.
void reserve_standard_streams() {}

#else

#include <fcntl.h>
#include <unistd.h>

void reserve_standard_streams() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // open takes the lowest free descriptor, which is this one.
        const int opened = open("/dev/null", O_RDONLY);
        if (opened != descriptor && opened >= 0) close(opened);
    }
}

#endif

#ifdef _WIN32

#include <windows.h>

#include "error_codes_windows.h"

// Windows' C library maps only some of the system's codes to errno, and
// the one for a pipe whose reader has gone not at all: it says "Invalid
// argument". The system's own code says what happened; a stream that is
// bound to nothing fails in the C library alone.
void forget_write_error() {
    errno = 0;
    SetLastError(ERROR_SUCCESS);
}

int last_write_error() {
    const DWORD code = GetLastError();
    return code != ERROR_SUCCESS ? windows_error_number(code) : current_error_number();
}

#else

void forget_write_error() { errno = 0; }

int last_write_error() { return current_error_number(); }

#endif
