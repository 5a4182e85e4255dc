// The names of the files one run reads and writes.
#pragma once

#include <string>
#include <string_view>

struct RunFiles {
    std::string first_input;         // FIRST.bmp
    std::string second_input;        // SECOND.bmp
    std::string combined_output;     // FIRSTSECOND.bmp
    std::string first_clear_output;  // FIRST_clear.bmp
    std::string second_clear_output; // SECOND_clear.bmp
};

// Names are taken as they are, of any length; nothing in them is a format.
RunFiles run_files(std::string_view first_name, std::string_view second_name);

// True when an output of the run would replace one of its inputs: the same
// file, by identity when both exist (another spelling, a link), or else the
// same path once made absolute and normal.
bool an_output_is_an_input(const RunFiles& files);
