// Where an output is written once the symbolic links of its name are
// followed, as the shell's ">" follows them.
#pragma once

#include <filesystem>

#include "output_kind.h"
#include "platform/failure.h"

struct OutputPlace {
    OutputKind kind = OutputKind::missing;
    // The full "\\?\" name, with links resolved; a device's as given.
    std::filesystem::path path;
};

// Where an output goes, or the error number that opening its path for
// writing would give.
struct FoundOutputPlace {
    int error;
    OutputPlace place;
};

// Follows path to where its output goes, with every link followed by the
// system; a link to a name that does not exist yet gets its target made, as
// ">" makes it, which is then the place. Whether the user may write an
// existing file is left to opening it for writing.
FoundOutputPlace find_output_place(const std::filesystem::path& path);
