#include "output_place.h"

#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Writing through a link must replace the file it leads to, in that file's
// own folder, not the link.
fs::path resolved_target(const fs::path& path) {
    std::error_code error;
    fs::path target = fs::weakly_canonical(path, error);
    if (error) target = fs::absolute(path, error);
    if (error) target = path;
    return target;
}

}  // namespace

FoundOutputPlace find_output_place(const fs::path& path) {
    FoundOutputPlace found{0, {}};
    OutputPlace& place = found.place;
    std::error_code error;
    switch (fs::status(path, error).type()) {
        case fs::file_type::regular:
            place.kind = OutputKind::regular;
            break;
        // The status could not be had (a folder on the way that may not be
        // searched, say): creating the new file reports why.
        case fs::file_type::not_found:
        case fs::file_type::none:
            place.kind = OutputKind::missing;
            break;
        case fs::file_type::directory:
            place.kind = OutputKind::folder;
            break;
        default:
            place.kind = OutputKind::in_place;
            break;
    }
    place.path = place.kind == OutputKind::in_place ? path : resolved_target(path);
    return found;
}

