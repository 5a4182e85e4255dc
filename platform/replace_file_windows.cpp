#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "platform/replace_file.h"
#include "replace_file_forms.h"
#include "temporary_file.h"
#include "windows_error.h"
#include "write_whole.h"

namespace {

// A read-only file is refused as opening it for writing would refuse it.
int may_replace(const OutputPlace& place) {
    const DWORD attributes = GetFileAttributesW(place.path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? windows_error_number(ERROR_ACCESS_DENIED) : 0;
}

}  // namespace

int write_in_place(const OutputPlace& place, const std::uint8_t* bytes, std::size_t size) {
    forget_c_library_error();
    const int descriptor =
        _wopen(place.path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0) return last_c_library_error();
    int error = write_whole(descriptor, bytes, size);
    forget_c_library_error();
    if (_close(descriptor) != 0 && error == 0) error = last_c_library_error();
    return error;
}

// The temporary file takes the old file's access list when it is made,
// before any byte, and its attributes just before it takes its name.
int write_new_file(const OutputPlace& place, const std::uint8_t* bytes, std::size_t size) {
    if (place.kind == OutputKind::regular)
        if (const int refused = may_replace(place); refused != 0) return refused;
    TemporaryFile temporary;
    if (const int error = temporary.create(place); error != 0) return error;
    if (const int error = write_whole(temporary.descriptor(), bytes, size); error != 0) return error;
    return temporary.commit();
}

// A move made with MOVEFILE_WRITE_THROUGH is on disk when it returns.
int sync_replaced_folders() { return 0; }
