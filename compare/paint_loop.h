// Painting pixels white by a verdict on each one's cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// For each of the count pixels of slots (four slots a pixel), when
// verdicts[cell_index_of_slots(pixel)] is nonzero, sets its red, green and
// blue slots to 255 and leaves its fourth slot as it is; other pixels are
// left untouched. Each verdict is 0 or 255.
using CellPainter = void (*)(std::uint8_t* slots, std::size_t count, const std::uint8_t* verdicts);

struct PaintLoop {
    const char* name;
    CellPainter paint;
};

// Every implementation of the paint loop this processor can run, the plain
// one first; the last is the fastest.
const std::vector<PaintLoop>& paint_loop_implementations();

// The fastest paint loop this processor runs, chosen once.
const PaintLoop& paint_loop();
