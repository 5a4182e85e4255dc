// The one shape in which every layer reports a failure: what failed, and the
// system's reason for it.
#pragma once

#include <cerrno>

// What is an enum whose first value, none, means that nothing failed; a
// caller that reports failures of two tables may make it a variant of two
// such enums, and say for itself what failed() means.
template <typename What>
struct Failure {
    What what;         // what failed; What::none when nothing did
    int error_number;  // the system's reason where there is one, else 0
};

template <typename What>
constexpr Failure<What> failure_of(What what, int error_number = 0) {
    return {what, error_number};
}

template <typename What>
constexpr Failure<What> succeeded() {
    return {What::none, 0};
}

template <typename What>
constexpr bool failed(const Failure<What>& failure) {
    return failure.what != What::none;
}

// The one pair that takes the reason of a failed call, on every system.
// forget_last_error() goes just before a call of the C library whose
// failure is then read; a call of Windows' own API sets its reason itself.
void forget_last_error();

// The error number of the call that has just failed: errno on POSIX; on
// Windows, its own code where the call left one (GetLastError, then the C
// library's _doserrno), as windows_error_number makes it, else errno.
// Never 0, whose text is "Success".
int last_error_number();

// errno as an error number: a call may fail and leave errno at 0, and EIO
// stands in for it then. Only for a reason wanted in the C library's words.
inline int error_number_of_errno() { return errno != 0 ? errno : EIO; }
