/*
 * Turns paths into the extended form Windows takes as it stands, and builds two tests on that
 * form: whether a name means a device, and whether two names reach one file. The second test rules
 * out devices first, then compares what the file system says of the opened files, and falls back
 * on the names.
 */
#include "platform/windows_names.h"

#include <windows.h>

namespace fs = std::filesystem;

namespace {

bool starts_with(const std::wstring& name, const wchar_t* start) { return name.rfind(start, 0) == 0; }

// What the system makes of the name, with no prefix added.
std::wstring full_name(const std::wstring& name) {
    std::wstring full;
    DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    // A buffer too small yields the size needed with the terminator, one that fits the length
    // without it: for C:\a first 5, then 4, which ends the loop.
    while (size > full.size()) {
        full.resize(size);
        size = GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
        if (size == 0) return name;
    }
    full.resize(size);
    return full;
}

struct FileIdentity {
    bool known;
    DWORD volume;
    DWORD index_high;
    DWORD index_low;
};

FileIdentity identity_of(const std::wstring& name) {
    // Backup semantics let a directory be opened too; full sharing keeps this handle from blocking
    // other users.
    const HANDLE file = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {false, 0, 0, 0};
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    return {known, information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
}

}  // namespace

std::wstring extended_name(const fs::path& name) {
    if (starts_with(name.native(), L"\\\\?\\")) return name.native();
    const std::wstring full = full_name(name.native());
    if (starts_with(full, L"\\\\.\\") || starts_with(full, L"\\\\?\\")) return full;
    // \\server\share becomes \\?\UNC\server\share: substr(2) drops the two leading backslashes.
    if (starts_with(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

bool names_a_device(const fs::path& name) {
    // The system's full name of a device is its "\\.\" name.
    return !starts_with(name.native(), L"\\\\.\\") && !starts_with(name.native(), L"//./") &&
           starts_with(extended_name(name), L"\\\\.\\");
}

bool reach_the_same_file(const fs::path& a, const fs::path& b) {
    if (names_a_device(a) || names_a_device(b)) return false;
    const std::wstring a_name = extended_name(a);
    const std::wstring b_name = extended_name(b);
    const FileIdentity a_file = identity_of(a_name);
    const FileIdentity b_file = identity_of(b_name);
    if (a_file.known && b_file.known)
        return a_file.volume == b_file.volume && a_file.index_high == b_file.index_high &&
               a_file.index_low == b_file.index_low;
    // A file that cannot be opened, such as an output not yet created, has no identity, so the
    // full names decide, ignoring case.
    return CompareStringOrdinal(a_name.c_str(), -1, b_name.c_str(), -1, TRUE) == CSTR_EQUAL;
}
