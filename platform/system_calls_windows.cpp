#include "platform/system_calls_windows.h"

namespace {

const SystemCalls REAL{
    ::CreateFileW,
    ::SetFileInformationByHandle,
    ::GetFileInformationByHandleEx,
    ::GetFileAttributesW,
    ::GetFileAttributesExW,
    ::GetFileSizeEx,
    ::SetFilePointerEx,
    ::WriteFile,
    ::FlushFileBuffers,
    ::Sleep,
};

}  // namespace

SystemCalls system_calls = REAL;

const SystemCalls& real_system_calls() { return REAL; }
