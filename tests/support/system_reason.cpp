/*
 * Gives the text and number to expect for a failure, each platform reading just one of the two
 * codes passed in.
 */
#include "system_reason.h"

#include <cstring>

#ifdef _WIN32

#include <windows.h>

std::string system_reason(int, unsigned long windows_code) {
    wchar_t text[1024];
    // A failed call gives length 0, and the result is then an empty string.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, windows_code, 0,
                                  text, 1024, nullptr);
    std::wstring line;
    for (const wchar_t c : std::wstring(text, length)) {
        const bool blank = c == L'\r' || c == L'\n' || c == L' ';
        // Runs of blanks and line breaks shrink to one space and leading ones vanish: "Access is
        // denied.\r\n" becomes "Access is denied. ", and the loop below trims its end.
        if (!blank) line += c;
        else if (!line.empty() && line.back() != L' ') line += L' ';
    }
    while (!line.empty() && (line.back() == L' ' || line.back() == L'.')) line.pop_back();
    std::string narrow;
    for (const wchar_t c : line) narrow += static_cast<char>(c < 0x80 ? c : '?');
    return narrow;
}

int system_error_number(int, unsigned long windows_code) { return -static_cast<int>(windows_code); }

#else

std::string system_reason(int posix_error, unsigned long) { return std::strerror(posix_error); }

int system_error_number(int posix_error, unsigned long) { return posix_error; }

#endif
