#include "platform/failure.h"

#ifdef _WIN32

#include <stdlib.h>
#include <windows.h>

#include "platform/error_codes_windows.h"

// Windows' C library maps only some of the system's codes to errno, and
// the one for a pipe whose reader has gone not at all: it says "Invalid
// argument". The system's own code says what happened. A C library call
// that failed inside the library alone (a stream bound to nothing) leaves
// no code, and errno is the reason.
void forget_last_error() {
    errno = 0;
    _doserrno = 0;
    SetLastError(ERROR_SUCCESS);
}

int last_error_number() {
    if (const DWORD code = GetLastError(); code != ERROR_SUCCESS) return windows_error_number(code);
    if (const unsigned long code = _doserrno; code != 0) return windows_error_number(code);
    return error_number_of_errno();
}

#else

void forget_last_error() { errno = 0; }

int last_error_number() { return error_number_of_errno(); }

#endif
