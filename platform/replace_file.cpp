#include "platform/replace_file.h"

#include <cerrno>
#include <climits>

#include "file_permissions.h"
#include "output_place.h"
#include "temporary_file.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32

using Count = unsigned int;
constexpr std::size_t LARGEST_WRITE = 1u << 30;
int write_some(int descriptor, const std::uint8_t* bytes, Count count) { return _write(descriptor, bytes, count); }

int open_in_place(const OutputPlace& place) {
    return _wopen(place.path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}

int close_descriptor(int descriptor) { return _close(descriptor); }

// Windows keeps no permission bits to take over, only the read-only
// attribute, which makes replacing the target fail here as opening it for
// writing would.
Failure<OutputFailure> may_replace(const OutputPlace& place) {
    return _waccess(place.path.c_str(), 2) == 0 ? write_succeeded() : cannot_write_now();
}

Failure<OutputFailure> give_permissions(const TemporaryFile&, const OutputPlace&) { return write_succeeded(); }

#else

using Count = std::size_t;
constexpr std::size_t LARGEST_WRITE = SSIZE_MAX;
ssize_t write_some(int descriptor, const std::uint8_t* bytes, Count count) { return write(descriptor, bytes, count); }

int open_in_place(const OutputPlace& place) {
    return openat(place.folder, place.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
}

int close_descriptor(int descriptor) { return close(descriptor); }

Failure<OutputFailure> may_replace(const OutputPlace& place) {
    return faccessat(place.folder, place.name.c_str(), W_OK, 0) == 0 ? write_succeeded() : cannot_write_now();
}

Failure<OutputFailure> give_permissions(const TemporaryFile& temporary, const OutputPlace& place) {
    if (place.kind == OutputKind::regular)
        return take_over_permissions(temporary.descriptor(), place.folder, place.name, place.existing);
    return temporary.is_private() ? give_creation_permissions(temporary.descriptor(), place.folder) : write_succeeded();
}

#endif

Failure<OutputFailure> write_whole(int descriptor, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        errno = 0;
        const auto written = write_some(descriptor, bytes, static_cast<Count>(size < LARGEST_WRITE ? size : LARGEST_WRITE));
        if (written < 0 && errno == EINTR) continue;
        // A write of nothing would only repeat itself.
        if (written <= 0) return written == 0 ? cannot_write(ENOSPC) : cannot_write_now();
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return write_succeeded();
}

Failure<OutputFailure> write_in_place(const OutputPlace& place, const std::uint8_t* bytes, std::size_t size) {
    errno = 0;
    const int descriptor = open_in_place(place);
    if (descriptor < 0) return cannot_write_now();
    Failure<OutputFailure> failure = write_whole(descriptor, bytes, size);
    errno = 0;
    if (close_descriptor(descriptor) != 0 && !failed(failure)) failure = cannot_write_now();
    return failure;
}

Failure<OutputFailure> write_new_file(const OutputPlace& place, const std::uint8_t* bytes, std::size_t size) {
    if (place.kind == OutputKind::regular)
        if (const Failure<OutputFailure> refused = may_replace(place); failed(refused)) return refused;
    TemporaryFile temporary;
    if (const Failure<OutputFailure> failure = temporary.create(place); failed(failure)) return failure;
    if (const Failure<OutputFailure> failure = write_whole(temporary.descriptor(), bytes, size); failed(failure))
        return failure;
    // Only now, so that nobody else may open the file before it is complete.
    if (const Failure<OutputFailure> failure = give_permissions(temporary, place); failed(failure)) return failure;
    return temporary.commit();
}

}  // namespace

Failure<OutputFailure> replace_file(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t size) {
    const FoundOutputPlace found = find_output_place(path);
    if (failed(found.failure)) return found.failure;
    const OutputPlace& place = found.place;
    switch (place.kind) {
        case OutputKind::missing:
        case OutputKind::regular:
            return write_new_file(place, bytes, size);
        case OutputKind::folder:
            return cannot_write(EISDIR);
        case OutputKind::in_place:
            break;
    }
    return write_in_place(place, bytes, size);
}
