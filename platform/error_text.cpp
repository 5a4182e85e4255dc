#include "platform/error_text.h"

#include <cstring>

#ifndef _WIN32
#include "temporary_file.h"
#endif

#ifdef _WIN32

#include <windows.h>

#include <cstdio>
#include <iterator>

namespace {

char windows_words[2048];

// In the console's code page where there is a console, as it shows it.
const char* narrow(const wchar_t* text, int length) {
    UINT code_page = GetConsoleOutputCP();
    if (code_page == 0) code_page = CP_ACP;
    const int size = WideCharToMultiByte(code_page, 0, text, length, windows_words,
                                         static_cast<int>(sizeof windows_words) - 1, nullptr, nullptr);
    windows_words[size > 0 ? size : 0] = '\0';
    return windows_words;
}

// One line: each break within the text, and the spaces around it, become
// one space, and the closing period goes, as strerror's texts have none.
const char* windows_text(DWORD code) {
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
        std::snprintf(windows_words, sizeof windows_words, "Windows error %lu", static_cast<unsigned long>(code));
        return windows_words;
    }
    return narrow(text, static_cast<int>(length));
}

}  // namespace

const char* error_text(int error_number) {
    if (error_number < 0) return windows_text(static_cast<DWORD>(-error_number));
    return std::strerror(error_number);
}

#else

const char* error_text(int error_number) {
    return error_number == HIDDEN_NAME_LEFT ? hidden_name_left_text() : std::strerror(error_number);
}

#endif
