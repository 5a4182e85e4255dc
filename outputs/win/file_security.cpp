#include "file_security.h"

#include <aclapi.h>

#include "platform/error_codes_windows.h"
#include "platform/failure.h"
#include "platform/handle_windows.h"

namespace {

// Archive is not among them: new content is always marked for backup.
constexpr DWORD ATTRIBUTES_KEPT = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

DWORD attributes_of_new_content(DWORD old_attributes) {
    return (old_attributes & ATTRIBUTES_KEPT) | FILE_ATTRIBUTE_ARCHIVE;
}

OldFileAccess::~OldFileAccess() { LocalFree(old_); }

int OldFileAccess::read(const std::wstring& old_path) {
    PACL dacl = nullptr;
    const DWORD read = GetNamedSecurityInfoW(old_path.c_str(), SE_FILE_OBJECT,
                                             OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                                 DACL_SECURITY_INFORMATION,
                                             &owner_, &group_, &dacl, nullptr, &old_);
    if (read != ERROR_SUCCESS) return windows_error_number(read);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(old_, &control, &revision)) return last_error_number();
    // An inheriting DACL is made of the old file's own entries, to which
    // the folder's inheritable ones are added again, as they were there;
    // a protected one is taken as it is.
    if (!InitializeSecurityDescriptor(&new_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&new_, TRUE, dacl, FALSE) ||
        !SetSecurityDescriptorControl(&new_, SE_DACL_PROTECTED | SE_DACL_AUTO_INHERIT_REQ,
                                      (control & SE_DACL_PROTECTED) != 0 ? SE_DACL_PROTECTED
                                                                         : SE_DACL_AUTO_INHERIT_REQ))
        return last_error_number();
    attributes_.lpSecurityDescriptor = &new_;
    return 0;
}

void OldFileAccess::give_owner(HANDLE new_file) const {
    const OpenHandle owning{ReOpenFile(new_file, WRITE_OWNER, SHARE_ALL, 0)};
    if (owning.handle == INVALID_HANDLE_VALUE) return;
    SetSecurityInfo(owning.handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner_, nullptr, nullptr, nullptr);
    SetSecurityInfo(owning.handle, SE_FILE_OBJECT, GROUP_SECURITY_INFORMATION, nullptr, group_, nullptr, nullptr);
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
    information.FileAttributes = attributes_of_new_content(old_information.FileAttributes);
    SetFileInformationByHandle(new_file, FileBasicInfo, &information, sizeof information);
}
