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
#include <poll.h>
#include <unistd.h>

namespace {

bool is_closed(int descriptor) { return fcntl(descriptor, F_GETFD) == -1 && errno == EBADF; }

// One pass of the Found lines fits, most often, in one write.
char standard_output_buffer[64 * 1024];

}  // namespace

void reserve_standard_streams() {
    // One call asks after all three: poll tells a closed one by POLLNVAL.
    pollfd streams[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    const bool polled = poll(streams, 3, 0) >= 0;
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (polled ? (streams[descriptor].revents & POLLNVAL) == 0 : !is_closed(descriptor)) continue;
        // open takes the lowest free descriptor, which is this one.
        const int opened = open("/dev/null", O_RDONLY);
        if (opened != descriptor && opened >= 0) close(opened);
    }
}

// As the C library would buffer it, line by line for a terminal, but in a
// buffer larger than its own, so that it need not ask the file's block size
// and the lines of a run go out in fewer writes.
void buffer_standard_output() {
    std::setvbuf(stdout, standard_output_buffer, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, sizeof standard_output_buffer);
}

#endif
