// The names of the files one run reads and writes.
#pragma once

#include <filesystem>

struct RunFiles {
    std::filesystem::path first_input;         // FIRST.bmp
    std::filesystem::path second_input;        // SECOND.bmp
    std::filesystem::path combined_output;     // FIRSTSECOND.bmp
    std::filesystem::path first_clear_output;  // FIRST_clear.bmp
    std::filesystem::path second_clear_output; // SECOND_clear.bmp
};

// Names are taken as they are, of any length; nothing in them is a format.
// Each output name is the names' characters joined, so that "a/x" and
// "b/y" give "a/xb/y.bmp".
RunFiles run_files(const std::filesystem::path& first_name, const std::filesystem::path& second_name);

// True when an output of the run would replace one of its inputs: the same
// file, by identity when both exist (another spelling, a link), or else the
// same path once made absolute and normal.
bool an_output_is_an_input(const RunFiles& files);
