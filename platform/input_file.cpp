#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#ifdef _WIN32

#include <io.h>

// Windows has no FIFOs in the file system, and opening a device name such
// as NUL or CON never waits, so the kind is asked of the open file alone.
// The length is read in 64 bits: a 32-bit one would wrap a file of 4 GiB.
InputOpening open_input_file(const std::filesystem::path& path, std::FILE*& file, std::uint64_t& length,
                             int& error_number) {
    const int descriptor = _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (descriptor < 0) {
        // A folder cannot be opened at all; it is not a file to read.
        error_number = errno;
        struct _stat64 status {};
        if (error_number == EACCES && _wstat64(path.c_str(), &status) == 0 && (status.st_mode & _S_IFDIR) != 0)
            return InputOpening::not_a_regular_file;
        return InputOpening::cannot_open;
    }
    struct _stat64 status {};
    if (_fstat64(descriptor, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        _close(descriptor);
        return InputOpening::not_a_regular_file;
    }
    file = _wfdopen(descriptor, L"rb");
    if (file == nullptr) {
        error_number = errno;
        _close(descriptor);
        return InputOpening::cannot_open;
    }
    length = static_cast<std::uint64_t>(status.st_size);
    return InputOpening::opened;
}

#else

#include <unistd.h>

InputOpening open_input_file(const std::filesystem::path& path, std::FILE*& file, std::uint64_t& length, int& error_number) {
    // A socket cannot be opened at all, so the kind of file is asked first;
    // the descriptor is asked again below, in case the name changed between.
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return InputOpening::not_a_regular_file;

    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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

#endif
