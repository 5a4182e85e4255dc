// One whole run of the command: the survey of both images, the Found lines,
// then the three images.
#pragma once

#include <filesystem>

// Returns 0 once the three images are written. It never returns on a
// failure: every failure ends the process with one line on standard error
// and status 1.
int run_common_colours(const std::filesystem::path& first_name, const std::filesystem::path& second_name);
