#include "compare/run_files.h"

#include <filesystem>
#include <optional>
#include <system_error>

#ifdef _WIN32
#include "platform/file_names_windows.h"
#else
#include "platform/file_identity.h"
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

// Windows compares its names by its own rules, prefixes, case and slashes
// included.
struct ComparedName {
    const fs::path* name;
};

ComparedName compared_name(const fs::path& name) { return {&name}; }

bool same_file(ComparedName& a, ComparedName& b) { return reach_the_same_file(*a.name, *b.name); }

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

// A name of the run as it is compared: the identity of its file, looked up
// once, and its absolute, normal form, made once and only where the
// identities cannot decide.
struct ComparedName {
    const fs::path* name;
    std::optional<FileIdentity> identity;
    std::optional<fs::path> normal;
};

ComparedName compared_name(const fs::path& name) { return {&name, file_identity(name), std::nullopt}; }

const fs::path& normal_form(ComparedName& compared) {
    if (!compared.normal) compared.normal = normal_path(*compared.name);
    return *compared.normal;
}

// Two files that both exist are the same when their identities are; a name
// whose file does not exist yet can only be compared as a path.
bool same_file(ComparedName& a, ComparedName& b) {
    if (a.identity && b.identity) return *a.identity == *b.identity;
    return normal_form(a) == normal_form(b);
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
    ComparedName inputs[] = {compared_name(files.first_input), compared_name(files.second_input)};
    for (const fs::path* output : {&files.combined_output, &files.first_clear_output, &files.second_clear_output}) {
        ComparedName compared = compared_name(*output);
        for (ComparedName& input : inputs)
            if (same_file(compared, input)) return true;
    }
    return false;
}
