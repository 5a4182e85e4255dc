/*
 * Turns Windows and C library failures into one kind of error number, preferring the Windows code
 * where there is one.
 */
#include "error_codes_windows.h"

#include <stdlib.h>
#include <windows.h>

#include "platform/failure.h"

int last_windows_error() { return windows_error_number(GetLastError()); }

// Calls that succeed may leave old codes standing, so both are cleared beforehand.
void forget_c_library_error() {
    errno = 0;
    _doserrno = 0;
}

int last_c_library_error() {
    const unsigned long code = _doserrno;
    return code != 0 ? windows_error_number(code) : current_error_number();
}
