// A Windows handle closed with its scope, and the sharing that lets every
// other opener go on as if this one were not there.
#pragma once

#include <windows.h>

inline constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct OpenHandle {
    HANDLE handle;
    explicit OpenHandle(HANDLE opened) : handle(opened) {}
    ~OpenHandle() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    OpenHandle(const OpenHandle&) = delete;
    OpenHandle& operator=(const OpenHandle&) = delete;
    bool is_open() const { return handle != INVALID_HANDLE_VALUE; }
};
