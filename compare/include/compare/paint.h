// Painting an image white by the cells of its pixels.
#pragma once

#include "bitmap/bitmap.h"
#include "compare/colour_cube.h"

// The combined image: every pixel whose level triple is not shared turns white.
void paint_unshared_white(Bitmap& image, const ColourCube& cube);

// A clear image: every pixel whose level triple is shared turns white.
void paint_shared_white(Bitmap& image, const ColourCube& cube);
