#include "standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

void reserve_standard_streams() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // open takes the lowest free descriptor, which is this one.
        const int opened = open("/dev/null", O_RDONLY);
        if (opened != descriptor && opened >= 0) close(opened);
    }
}
