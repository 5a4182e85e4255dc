#include "platform/replace_file.h"

#include <cerrno>

#include "output_place.h"
#include "replace_file_forms.h"

namespace {

int write_once(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t size) {
    const FoundOutputPlace found = find_output_place(path);
    if (found.error != 0) return found.error;
    const OutputPlace& place = found.place;
    switch (place.kind) {
        case OutputKind::missing:
        case OutputKind::regular:
            return write_new_file(place, bytes, size);
        case OutputKind::folder:
            return EISDIR;
        case OutputKind::in_place:
            break;
    }
    return write_in_place(place, bytes, size);
}

}  // namespace

// An output that someone sent elsewhere while it was written starts over
// where it goes now, a few times at most.
int replace_file(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t size) {
    constexpr int STARTS = 4;
    int error = OUTPUT_PLACE_MOVED;
    for (int start = 0; start < STARTS && error == OUTPUT_PLACE_MOVED; ++start) error = write_once(path, bytes, size);
    return error == OUTPUT_PLACE_MOVED ? EAGAIN : error;
}
