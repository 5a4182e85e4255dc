#include "standard_streams.h"

#include <fcntl.h>

#include <cerrno>

#ifdef _WIN32

#include <io.h>

void reserve_standard_streams() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (_get_osfhandle(descriptor) != -1) continue;
        // _open takes the lowest free descriptor, which is this one.
        const int opened = _open("NUL", _O_RDONLY);
        if (opened != descriptor && opened >= 0) _close(opened);
    }
}

#else

#include <unistd.h>

void reserve_standard_streams() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // open takes the lowest free descriptor, which is this one.
        const int opened = open("/dev/null", O_RDONLY);
        if (opened != descriptor && opened >= 0) close(opened);
    }
}

#endif
