// Windows reports a failure through codes of its own (GetLastError), many
// more of them than errno has. Such a code travels as an error number of
// its own, negated, apart from errno's positive numbers, so that the reason
// a user reads is Windows' own text for it (see error_text).
#pragma once

#ifdef _WIN32

#include <cerrno>
#include <cstddef>

// The error number of a Windows error code; ERROR_SUCCESS, which a call
// that failed should not leave, gives EIO as errno 0 does.
constexpr int windows_error_number(unsigned long code) {
    return code == 0 ? EIO : -static_cast<int>(code & 0x7fffffffUL);
}

// Makes the first length characters of text, as FormatMessageW words a
// reason, one line: each break within it, and the spaces around it, become
// one space, and the closing full stop goes, in whichever script, as
// strerror's texts have none. Returns the length kept.
std::size_t as_one_line(wchar_t* text, std::size_t length);

#endif
