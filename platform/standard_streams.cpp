#include "platform/standard_streams.h"

#include <cerrno>
#include <cstdio>

#ifdef _WIN32

void buffer_standard_output() {
    constexpr std::size_t BUFFER = std::size_t{64} << 10;
    std::setvbuf(stdout, nullptr, _IOFBF, BUFFER);
}

// A Windows process started without a standard handle has that stream bound
// to no descriptor at all, so no file the command opens can take its place:
// there is nothing to reserve.
void reserve_standard_streams() {}

#else

#include <fcntl.h>
#include <unistd.h>

void buffer_standard_output() {}

void reserve_standard_streams() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // open takes the lowest free descriptor, which is this one.
        const int opened = open("/dev/null", O_RDONLY);
        if (opened != descriptor && opened >= 0) close(opened);
    }
}

#endif
