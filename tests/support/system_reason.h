// The reason a failure's line ends with, in the system's own words: the C
// library's text for an error number, or on Windows Windows' own text for
// its error code, on one line and without its closing period.
#pragma once

#include <string>

// The Windows error codes the tests expect, as winerror.h numbers them.
inline constexpr unsigned long WINDOWS_FILE_NOT_FOUND = 2;
inline constexpr unsigned long WINDOWS_PATH_NOT_FOUND = 3;
inline constexpr unsigned long WINDOWS_ACCESS_DENIED = 5;
inline constexpr unsigned long WINDOWS_SHARING_VIOLATION = 32;
inline constexpr unsigned long WINDOWS_DISK_FULL = 112;
inline constexpr unsigned long WINDOWS_NO_DATA = 232;  // the pipe is being closed

// The reason of a failure whose error number is posix_error on POSIX and
// whose Windows error code is windows_code on Windows.
std::string system_reason(int posix_error, unsigned long windows_code);

// The error number a failure carries for it: on Windows, a Windows error
// code travels negated, apart from errno's numbers.
int system_error_number(int posix_error, unsigned long windows_code);

// The line of an output that could not be written, as the command writes it
// on standard error: the output's name as the run composed it, then the
// reason.
inline std::string writing_failure(const std::string& output, const std::string& reason) {
    return "Error writing file " + output + ": " + reason + "\n";
}
