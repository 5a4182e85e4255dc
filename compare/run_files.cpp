#include "compare/run_files.h"

#include <filesystem>
#include <optional>

#include "platform/file_identity.h"

namespace fs = std::filesystem;

namespace {

// += joins characters, where / would add a separator and let an absolute b replace a.
fs::path joined(const fs::path& a, const fs::path& b, const char* suffix) {
    fs::path name = a;
    name += b.native();
    name += suffix;
    return name;
}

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
    // Names a and a_clear collide: the first clear output is a_clear.bmp, the second input.
    for (const fs::path* output : {&files.combined_output, &files.first_clear_output, &files.second_clear_output}) {
        ComparedName compared = compared_name(*output);
        for (ComparedName& input : inputs)
            if (reach_the_same_file(compared, input)) return true;
    }
    return false;
}

bool an_output_is_standard_output(const RunFiles& files) {
    const std::optional<FileIdentity> standard_output = standard_output_file();
    if (!standard_output) return false;
    for (const fs::path* output : {&files.combined_output, &files.first_clear_output, &files.second_clear_output})
        if (leads_to(*output, *standard_output)) return true;
    return false;
}
