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

// The reason of the system call that has just failed. A call may fail and
// leave errno at 0, whose text is "Success": EIO stands in for it then.
inline int current_error_number() { return errno != 0 ? errno : EIO; }
