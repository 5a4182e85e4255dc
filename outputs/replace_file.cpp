#include "outputs/replace_file.h"

#include <cerrno>

#include "output_place.h"
#include "replace_file_forms.h"

OutputFailure replace_file(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t size) {
    const FoundOutputPlace found = find_output_place(path);
    if (found.error != 0) return failed_at(OutputStep::opening, found.error);
    const OutputPlace& place = found.place;
    switch (place.kind) {
        case OutputKind::missing:
        case OutputKind::regular:
            return write_new_file(place, bytes, size);
        case OutputKind::folder:
            return failed_at(OutputStep::opening, EISDIR);
        case OutputKind::in_place:
            break;
    }
    return write_in_place(place, bytes, size);
}
