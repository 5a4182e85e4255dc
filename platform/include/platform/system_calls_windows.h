// The system calls that writing an output makes on Windows, through one
// table, so that a test can fail or delay any of them in its own process,
// where only another process's timing would otherwise reach the path. The
// command never changes the table.
#pragma once

#include <windows.h>

struct SystemCalls {
    decltype(&::CreateFileW) CreateFileW;
    decltype(&::SetFileInformationByHandle) SetFileInformationByHandle;
    decltype(&::GetFileInformationByHandleEx) GetFileInformationByHandleEx;
    decltype(&::GetFileAttributesW) GetFileAttributesW;
    decltype(&::GetFileAttributesExW) GetFileAttributesExW;
    decltype(&::GetFileSizeEx) GetFileSizeEx;
    decltype(&::SetFilePointerEx) SetFilePointerEx;
    decltype(&::WriteFile) WriteFile;
    decltype(&::FlushFileBuffers) FlushFileBuffers;
    decltype(&::Sleep) Sleep;
};

// The calls in force; each entry starts as the system's own.
extern SystemCalls system_calls;

// The system's own calls, for a test to put back what it replaced.
const SystemCalls& real_system_calls();
