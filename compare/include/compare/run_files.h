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

// True when an output of the run is the regular file that standard output
// writes to, by another name or the same: replacing it would leave the
// Found lines in a file that no name leads to. An output that standard
// output reaches as a pipe, a terminal or a device is written in place, as
// ">" writes it, and is no such output.
bool an_output_is_standard_output(const RunFiles& files);
