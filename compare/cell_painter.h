// Painting pixels white by a verdict on each one's cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// For each i below count, when verdicts[cells[i]] is nonzero, sets the red,
// green and blue slots of pixel i of slots (four slots a pixel) to 255 and
// leaves its fourth slot as it is; other pixels are left untouched. Each
// verdict is 0 or 255.
using CellPainter = void (*)(std::uint8_t* slots, const std::uint32_t* cells, std::size_t count,
                             const std::uint8_t* verdicts);

struct NamedCellPainter {
    const char* name;
    CellPainter paint;
};

// Every painter this processor can run, the plain one first; the last is
// the fastest.
const std::vector<NamedCellPainter>& available_cell_painters();

// The fastest painter this processor runs, chosen once.
CellPainter cell_painter();
