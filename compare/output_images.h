// The three images a run writes after the survey.
#pragma once

#include "colour_cube.h"
#include "run_files.h"

// FIRSTSECOND.bmp: the first image with every unshared pixel white.
void write_combined_image(const RunFiles& files, const ColourCube& cube);

// NAME_clear.bmp: the input with every shared pixel white.
void write_clear_image(const std::filesystem::path& input, const std::filesystem::path& output, const ColourCube& cube);
