#include "write_access.h"

#include "platform/error_codes_windows.h"
#include "platform/handle_windows.h"
#include "platform/system_calls_windows.h"

namespace {

constexpr LONG STATUS_DELETE_PENDING_CODE = static_cast<LONG>(0xC0000056);

bool read_only(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace

bool refused_as_delete_pending() {
    // The system's own status is kept beside the code it was mapped to;
    // ntdll, in every process, has the call that reads it.
    using LastStatus = LONG(WINAPI*)();
    static const auto last_status = reinterpret_cast<LastStatus>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetLastNtStatus")));
    return last_status != nullptr && last_status() == STATUS_DELETE_PENDING_CODE;
}

int may_write_now(const std::wstring& path) {
    const OpenHandle file{system_calls.CreateFileW(path.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING,
                                                   FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.is_open()) {
        FILE_BASIC_INFO information{};
        const bool known =
            system_calls.GetFileInformationByHandleEx(file.handle, FileBasicInfo, &information, sizeof information);
        return known && read_only(information.FileAttributes) ? windows_error_number(ERROR_ACCESS_DENIED) : 0;
    }
    switch (const DWORD error = GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
            return 0;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return read_only(system_calls.GetFileAttributesW(path.c_str())) ? windows_error_number(ERROR_ACCESS_DENIED)
                                                                            : 0;
        case ERROR_ACCESS_DENIED:
            return refused_as_delete_pending() ? 0 : windows_error_number(error);
        default:
            return windows_error_number(error);
    }
}
