#include "compare/run_files.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include "platform/windows_names.h"
#endif

namespace fs = std::filesystem;

namespace {

fs::path joined(const fs::path& a, const fs::path& b, const char* suffix) {
    fs::path name = a;
    name += b.native();
    name += suffix;
    return name;
}

#ifdef _WIN32

// By Windows' rules for names, prefixes, case and slashes included.
bool same_file(const fs::path& a, const fs::path& b) { return reach_the_same_file(a, b); }

#else

// Links in the part of the path that exists are followed before ".." is
// taken away: "link/.." is the folder above the link's target.
fs::path normal_path(const fs::path& name) {
    std::error_code error;
    fs::path absolute = fs::absolute(name, error);
    if (error) absolute = name;
    const fs::path canonical = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : canonical;
}

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error) || normal_path(a) == normal_path(b);
}

#endif

}  // namespace

RunFiles run_files(const fs::path& first_name, const fs::path& second_name) {
    return RunFiles{
        joined(first_name, {}, ".bmp"),
        joined(second_name, {}, ".bmp"),
        joined(first_name, second_name, ".bmp"),
        joined(first_name, {}, "_clear.bmp"),
        joined(second_name, {}, "_clear.bmp"),
    };
}

bool an_output_is_an_input(const RunFiles& files) {
    for (const fs::path* output : {&files.combined_output, &files.first_clear_output, &files.second_clear_output})
        for (const fs::path* input : {&files.first_input, &files.second_input})
            if (same_file(*output, *input)) return true;
    return false;
}
