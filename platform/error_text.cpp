#include "platform/error_text.h"

#include <cstring>

#ifdef _WIN32

#include <windows.h>

#include <cstdio>
#include <iterator>

namespace {

std::string narrow(const wchar_t* text, int length) {
    // As the console shows it, where there is one.
    UINT code_page = GetConsoleOutputCP();
    if (code_page == 0) code_page = CP_ACP;
    const int size = WideCharToMultiByte(code_page, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(code_page, 0, text, length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

// One line: each break within the text, and the spaces around it, become
// one space, and the closing period goes, as strerror's texts have none.
std::string windows_text(DWORD code) {
    wchar_t text[1024];
    const DWORD written = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                         text, static_cast<DWORD>(std::size(text)), nullptr);
    DWORD length = 0;
    for (DWORD i = 0; i < written; ++i) {
        const bool blank = text[i] == L'\r' || text[i] == L'\n' || text[i] == L' ';
        if (blank && (length == 0 || text[length - 1] == L' ')) continue;
        text[length++] = blank ? L' ' : text[i];
    }
    while (length > 0 && (text[length - 1] == L' ' || text[length - 1] == L'.')) --length;
    if (length == 0) {
        char unknown[32];
        std::snprintf(unknown, sizeof unknown, "Windows error %lu", static_cast<unsigned long>(code));
        return unknown;
    }
    return narrow(text, static_cast<int>(length));
}

}  // namespace

std::string error_text(int error_number) {
    if (error_number < 0) return windows_text(static_cast<DWORD>(-error_number));
    return std::strerror(error_number);
}

#else

std::string error_text(int error_number) { return std::strerror(error_number); }

#endif
