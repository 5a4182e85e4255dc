/*
 * Ties a uniquely named folder under the system's temporary folder to an object's lifetime:
 * construction creates it, and destruction tries to delete it with all it holds.
 */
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

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // A test may have taken away the right to write into a subfolder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    // The error_code overload, because an exception leaving a destructor would end the whole test
    // program.
    std::filesystem::remove_all(path_, ignored);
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
