// The three images a run writes after the survey.
#pragma once

#include "bitmap/bitmap.h"
#include "compare/colour_cube.h"
#include "compare/run_files.h"

// Each returns what reading its input or writing its output found, none once
// the image is written; nothing is left held.

// FIRSTSECOND.bmp: the first image with every unshared pixel white.
BitmapFailure write_combined_image(const RunFiles& files, const ColourCube& cube);

// NAME_clear.bmp: the input with every shared pixel white.
BitmapFailure write_clear_image(const std::filesystem::path& input, const std::filesystem::path& output, const ColourCube& cube);
