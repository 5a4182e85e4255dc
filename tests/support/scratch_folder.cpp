#include "scratch_folder.h"

#ifdef _WIN32
#include "unique_folder.h"
#else
#include <stdlib.h>
#include <unistd.h>  // mkdtemp, on macOS
#endif

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <vector>

ScratchFolder::ScratchFolder() {
#ifdef _WIN32
    path_ = make_unique_folder(std::filesystem::temp_directory_path(), "common_colours_test_");
#else
    // mkdtemp replaces the six X's in place, so name holds the real path only after the call.
    std::string name = (std::filesystem::temp_directory_path() / "common_colours_test_XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
#endif
}

// A test may have taken away the right to write into or search a
// subfolder; only real folders get it back, since the target of a link lies
// outside (a link to /dev/null, made by a test, must leave it as it is), and
// removing needs no right on a file. Each folder is mended before the walk
// opens it.
ScratchFolder::~ScratchFolder() {
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(path_, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code ignored;
        if (fs::is_directory(entry->symlink_status(ignored)))
            fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string ScratchFolder::listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string joined;
    // The space comes only once joined holds something: b and a give "a b", an empty folder an
    // empty string.
    for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
}
