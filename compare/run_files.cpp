#include "run_files.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string joined(std::string_view a, std::string_view b, std::string_view c = {}) {
    std::string name;
    name.reserve(a.size() + b.size() + c.size());
    name.append(a).append(b).append(c);
    return name;
}

// Links in the part of the path that exists are followed before ".." is
// taken away: "link/.." is the folder above the link's target.
fs::path normal_path(const std::string& name) {
    std::error_code error;
    fs::path absolute = fs::absolute(name, error);
    if (error) absolute = name;
    const fs::path canonical = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : canonical;
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code error;
    return fs::equivalent(a, b, error) || normal_path(a) == normal_path(b);
}

}  // namespace

RunFiles run_files(std::string_view first_name, std::string_view second_name) {
    return RunFiles{
        joined(first_name, ".bmp"),
        joined(second_name, ".bmp"),
        joined(first_name, second_name, ".bmp"),
        joined(first_name, "_clear.bmp"),
        joined(second_name, "_clear.bmp"),
    };
}

bool an_output_is_an_input(const RunFiles& files) {
    for (const std::string* output : {&files.combined_output, &files.first_clear_output, &files.second_clear_output})
        for (const std::string* input : {&files.first_input, &files.second_input})
            if (same_file(*output, *input)) return true;
    return false;
}
