#include "file_security_windows.h"

#include <aclapi.h>

#include "windows_error.h"

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

constexpr DWORD ATTRIBUTES_KEPT =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

struct OpenHandle {
    HANDLE handle;
    ~OpenHandle() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

struct LocalMemory {
    PSECURITY_DESCRIPTOR memory = nullptr;
    ~LocalMemory() { LocalFree(memory); }
};

}  // namespace

int take_over_access(HANDLE new_file, const std::wstring& old_path) {
    PSID owner = nullptr;
    PSID group = nullptr;
    PACL dacl = nullptr;
    LocalMemory descriptor;
    const DWORD read = GetNamedSecurityInfoW(old_path.c_str(), SE_FILE_OBJECT,
                                             OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                                 DACL_SECURITY_INFORMATION,
                                             &owner, &group, &dacl, nullptr, &descriptor.memory);
    if (read != ERROR_SUCCESS) return windows_error_number(read);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(descriptor.memory, &control, &revision)) return last_windows_error();
    // An inheriting DACL is given as the old file's own entries, to which
    // the folder's inheritable ones are added again, as they were there.
    const SECURITY_INFORMATION dacl_information =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    const DWORD given = SetSecurityInfo(new_file, SE_FILE_OBJECT, dacl_information, nullptr, nullptr, dacl, nullptr);
    if (given != ERROR_SUCCESS) return windows_error_number(given);
    // Only an owner the process may take, or give with a privilege, is
    // given; otherwise the new file stays the user's, as ">" makes it.
    OpenHandle owning{ReOpenFile(new_file, WRITE_OWNER, SHARE_ALL, 0)};
    if (owning.handle != INVALID_HANDLE_VALUE) {
        SetSecurityInfo(owning.handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner, nullptr, nullptr, nullptr);
        SetSecurityInfo(owning.handle, SE_FILE_OBJECT, GROUP_SECURITY_INFORMATION, nullptr, group, nullptr, nullptr);
    }
    return 0;
}

void take_over_attributes(HANDLE new_file, const std::wstring& old_path) {
    const OpenHandle old_file{CreateFileW(old_path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    FILE_BASIC_INFO old_information{};
    if (old_file.handle == INVALID_HANDLE_VALUE ||
        !GetFileInformationByHandleEx(old_file.handle, FileBasicInfo, &old_information, sizeof old_information))
        return;
    FILE_BASIC_INFO information{};  // a time of 0 is left as it is
    information.CreationTime = old_information.CreationTime;
    information.FileAttributes = old_information.FileAttributes & ATTRIBUTES_KEPT;
    // NORMAL alone clears every attribute; 0 would leave the new file's.
    if (information.FileAttributes == 0) information.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(new_file, FileBasicInfo, &information, sizeof information);
}
