#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

InputOpening open_input_file(const char* path, std::FILE*& file, std::uint64_t& length, int& error_number) {
    // A socket cannot be opened at all, so the kind of file is asked first;
    // the descriptor is asked again below, in case the name changed between.
    struct stat status {};
    if (stat(path, &status) == 0 && !S_ISREG(status.st_mode)) return InputOpening::not_a_regular_file;

    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        error_number = errno;
        return InputOpening::cannot_open;
    }
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return InputOpening::not_a_regular_file;
    }
    file = fdopen(descriptor, "rb");
    if (file == nullptr) {
        error_number = errno;
        close(descriptor);
        return InputOpening::cannot_open;
    }
    length = static_cast<std::uint64_t>(status.st_size);
    return InputOpening::opened;
}
