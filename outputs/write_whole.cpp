#include "write_whole.h"

#include <cerrno>

#include "platform/failure.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "platform/system_calls_windows.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include "platform/system_calls_posix.h"
#endif

namespace {

#ifdef _WIN32

using Count = DWORD;
constexpr std::size_t LARGEST_WRITE = 1u << 30;
// Through the handle itself: the C library's _write turns a full disk's
// short write into "Invalid argument" and leaves no Windows code, where
// WriteFile gives the system's reason, or writes nothing at the next try.
// Every output's descriptor is binary, which _write would not translate.
long write_some(int descriptor, const std::uint8_t* bytes, Count count) {
    DWORD written = 0;
    if (!system_calls.WriteFile(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)), bytes, count, &written, nullptr))
        return -1;
    return static_cast<long>(written);
}

#else

using Count = std::size_t;
// Written in steps of this much, each step's write-back started at once, so
// that the sync before the file takes its name mostly finds it done.
constexpr std::size_t LARGEST_WRITE = std::size_t{8} << 20;
ssize_t write_some(int descriptor, const std::uint8_t* bytes, Count count) {
    const ssize_t written = system_calls.write(descriptor, bytes, count);
#ifdef COMMON_COLOURS_LINUX
    // Only a hint: a pipe or a device refuses it, which changes nothing. A
    // step shorter than the largest is the last, and the sync that follows
    // at once starts its write-back anyway.
    if (written > 0 && static_cast<std::size_t>(written) == LARGEST_WRITE)
        system_calls.sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    return written;
}

#endif

}  // namespace

int write_whole(int descriptor, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        forget_last_error();
        const auto written = write_some(descriptor, bytes, static_cast<Count>(size < LARGEST_WRITE ? size : LARGEST_WRITE));
        if (written < 0 && errno == EINTR) continue;
        // A write of nothing would only repeat itself.
        if (written <= 0) return written == 0 ? WROTE_NOTHING : last_error_number();
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}
