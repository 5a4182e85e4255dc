#include "platform/error_text.h"

#include <cstring>

#ifdef _WIN32

#include <windows.h>

#include <cstdio>
#include <iterator>

#include "platform/error_codes_windows.h"

namespace {

char windows_words[2048];
// The longest name a command line can make, 32767 characters and ".bmp",
// each four bytes at most in any code page.
char name_words[4 * (32767 + 4) + 1];

// The marks that end a sentence, in the scripts Windows is translated into:
// the Latin full stop, the ideographic one of Chinese and Japanese, their
// full-width and half-width forms, the Arabic, Devanagari and Armenian
// ones.
bool ends_a_sentence(wchar_t c) {
    switch (c) {
        case L'.':
        case 0x3002:
        case 0xFF0E:
        case 0xFF61:
        case 0x06D4:
        case 0x0964:
        case 0x0589:
            return true;
        default:
            return false;
    }
}

// In the console's code page where there is a console, as it shows it.
template <std::size_t size>
const char* narrow(const wchar_t* text, int length, char (&words)[size]) {
    UINT code_page = GetConsoleOutputCP();
    if (code_page == 0) code_page = CP_ACP;
    const int written =
        WideCharToMultiByte(code_page, 0, text, length, words, static_cast<int>(size) - 1, nullptr, nullptr);
    words[written > 0 ? written : 0] = '\0';
    return words;
}

const char* windows_text(DWORD code) {
    wchar_t text[1024];
    const DWORD written = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                         text, static_cast<DWORD>(std::size(text)), nullptr);
    const std::size_t length = as_one_line(text, written);
    if (length == 0) {
        std::snprintf(windows_words, sizeof windows_words, "Windows error %lu", static_cast<unsigned long>(code));
        return windows_words;
    }
    return narrow(text, static_cast<int>(length), windows_words);
}

}  // namespace

std::size_t as_one_line(wchar_t* text, std::size_t length) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const bool blank = text[i] == L'\r' || text[i] == L'\n' || text[i] == L' ';
        if (blank && (kept == 0 || text[kept - 1] == L' ')) continue;
        text[kept++] = blank ? L' ' : text[i];
    }
    while (kept > 0 && (text[kept - 1] == L' ' || ends_a_sentence(text[kept - 1]))) --kept;
    return kept;
}

const char* error_text(int error_number) {
    if (error_number < 0) return windows_text(static_cast<DWORD>(-error_number));
    return std::strerror(error_number);
}

const char* name_text(const std::filesystem::path& name) {
    return narrow(name.c_str(), static_cast<int>(name.native().size()), name_words);
}

#else

const char* error_text(int error_number) { return std::strerror(error_number); }

const char* name_text(const std::filesystem::path& name) { return name.c_str(); }

#endif
