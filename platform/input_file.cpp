#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace {

constexpr InputFile input_failed(InputFailure what, int error_number = 0) {
    return {failure_of(what, error_number), nullptr, 0};
}

}  // namespace

#ifdef _WIN32

#include <io.h>
#include <windows.h>

#include "platform/file_names_windows.h"

// Windows has no FIFOs in the file system. A device is known by its name
// (CON cannot even be opened without a console), anything else by the open
// file, opened by its full "\\?\" name, which no length limits, as the
// outputs are. The length is read in 64 bits: a 32-bit one would wrap a
// file of 4 GiB. A file that cannot be opened is reported by the C
// library's error number, whose words are the ones every Windows build of
// this command has given for an input.
InputFile open_input_file(const std::filesystem::path& path) {
    if (names_a_device(path)) return input_failed(InputFailure::not_a_regular_file);
    const std::wstring name = extended_name(path);
    errno = 0;
    const int descriptor = _wopen(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (descriptor < 0) {
        // A folder cannot be opened at all; it is not a file to read.
        const int error_number = error_number_of_errno();
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (error_number == EACCES && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return input_failed(InputFailure::not_a_regular_file);
        return input_failed(InputFailure::cannot_open, error_number);
    }
    struct _stat64 status {};
    if (_fstat64(descriptor, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        _close(descriptor);
        return input_failed(InputFailure::not_a_regular_file);
    }
    errno = 0;
    std::FILE* const file = _wfdopen(descriptor, L"rb");
    if (file == nullptr) {
        const int error_number = error_number_of_errno();
        _close(descriptor);
        return input_failed(InputFailure::cannot_open, error_number);
    }
    return {succeeded<InputFailure>(), file, static_cast<std::uint64_t>(status.st_size)};
}

#else

#include <unistd.h>

InputFile open_input_file(const std::filesystem::path& path) {
    // A socket cannot be opened at all, so the kind of file is asked first;
    // the descriptor is asked again below, in case the name changed between.
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return input_failed(InputFailure::not_a_regular_file);

    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return input_failed(InputFailure::cannot_open, last_error_number());
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return input_failed(InputFailure::not_a_regular_file);
    }
    std::FILE* const file = fdopen(descriptor, "rb");
    if (file == nullptr) {
        const int error_number = last_error_number();
        close(descriptor);
        return input_failed(InputFailure::cannot_open, error_number);
    }
    return {succeeded<InputFailure>(), file, static_cast<std::uint64_t>(status.st_size)};
}

#endif
