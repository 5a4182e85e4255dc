#include "output_place.h"

#include <windows.h>

#include <string>

#include "platform/file_names_windows.h"
#include "platform/handle_windows.h"

namespace fs = std::filesystem;

namespace {

// Where the open file is, with every link on its way followed by the
// system.
std::wstring final_name(HANDLE file) {
    std::wstring name(MAX_PATH, L'\0');
    DWORD size = GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()), VOLUME_NAME_DOS);
    if (size >= name.size()) {
        name.resize(size);
        size = GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()), VOLUME_NAME_DOS);
    }
    if (size == 0 || size >= name.size()) return {};
    name.resize(size);
    return name;
}

HANDLE open_existing(const std::wstring& name) {
    // No access to the content: only what the file is. A folder opens only
    // with backup semantics.
    return CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A name that does not exist yet, in its folder with the folder's links
// followed.
std::wstring missing_name(const std::wstring& name) {
    const std::size_t separator = name.find_last_of(L'\\');
    if (separator == std::wstring::npos) return name;
    const OpenHandle folder{open_existing(name.substr(0, separator + 1))};
    if (!folder.is_open()) return name;
    std::wstring folder_name = final_name(folder.handle);
    if (folder_name.empty()) return name;
    if (folder_name.back() != L'\\') folder_name += L'\\';
    return folder_name + name.substr(separator + 1);
}

// A link whose target does not exist: Windows shows the link itself as a
// reparse point; wine, whose links are the host's, lists the name in its
// folder but finds no file behind it.
bool names_a_dangling_link(const std::wstring& name, DWORD attributes) {
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW(name.c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }
    return GetLastError() == ERROR_NO_MORE_FILES;
}

}  // namespace

FoundOutputPlace find_output_place(const fs::path& path) {
    FoundOutputPlace found{0, {}};
    OutputPlace& place = found.place;
    // NUL, CON, AUX, PRN, COM1 and the other devices, under every name
    // Windows takes for them ("nul.bmp" too, where it does).
    if (names_a_device(path)) {
        place.kind = OutputKind::in_place;
        place.path = path;
        return found;
    }
    const std::wstring name = extended_name(path);
    OpenHandle existing{open_existing(name)};
    if (!existing.is_open()) {
        // Nothing there, or nothing the process may ask about (a folder on
        // the way that may not be searched, say): creating the new file
        // reports why. A file there that may not be opened is still
        // replaced as a file, so that opening it for writing reports why.
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (names_a_dangling_link(name, attributes)) {
            // Its target is made, empty, as ">" makes it, and then replaced
            // as any regular file; the link stays.
            existing.handle = CreateFileW(name.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
            if (!existing.is_open()) {
                found.error = last_error_number();
                return found;
            }
        } else {
            if (attributes == INVALID_FILE_ATTRIBUTES)
                place.kind = OutputKind::missing;
            else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                place.kind = OutputKind::folder;
            else
                place.kind = OutputKind::regular;
            place.path = missing_name(name);
            return found;
        }
    }
    // A device or pipe named in the "\\.\" form.
    if (GetFileType(existing.handle) != FILE_TYPE_DISK) {
        place.kind = OutputKind::in_place;
        place.path = name;
        return found;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(existing.handle, &information);
    place.kind = known && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? OutputKind::folder
                                                                                         : OutputKind::regular;
    const std::wstring final = final_name(existing.handle);
    place.path = final.empty() ? name : final;
    return found;
}
