/*
 * Brings a path to its full form with the prefix that lifts the usual length limit, and uses that
 * form to tell whether a plain name such as NUL means a device.
 */
#include "platform/file_names_windows.h"

#include <windows.h>

namespace fs = std::filesystem;

namespace {

bool starts_with(const std::wstring& name, const wchar_t* start) { return name.rfind(start, 0) == 0; }

// What the system makes of the name, with no prefix added.
std::wstring full_name(const std::wstring& name) {
    std::wstring full;
    DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    // Too small a buffer yields the size needed, terminator included; a large enough one yields
    // the length without it. C:\a asks for 5, then returns 4, which ends the loop.
    while (size > full.size()) {
        full.resize(size);
        size = GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
        if (size == 0) return name;
    }
    full.resize(size);
    return full;
}

}  // namespace

std::wstring extended_name(const fs::path& name) {
    if (starts_with(name.native(), L"\\\\?\\")) return name.native();
    const std::wstring full = full_name(name.native());
    if (starts_with(full, L"\\\\.\\") || starts_with(full, L"\\\\?\\")) return full;
    // \\server\share becomes \\?\UNC\server\share.
    if (starts_with(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

bool names_a_device(const fs::path& name) {
    // The system's full name of a device is its "\\.\" name.
    return !starts_with(name.native(), L"\\\\.\\") && !starts_with(name.native(), L"//./") &&
           starts_with(extended_name(name), L"\\\\.\\");
}
