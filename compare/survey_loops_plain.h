// The plain survey loops. They define what every faster one does, run
// where no faster ones do, and finish the pixels a faster loop's last whole
// step leaves over.
#pragma once

#include <cstddef>
#include <cstdint>

void mark_cells_plain(const std::uint8_t* slots, std::size_t count, std::uint8_t* marked);
void meet_cells_plain(const std::uint8_t* row, std::uint32_t width, std::uint32_t y, std::uint32_t* earliest_x,
                      std::uint32_t* earliest_y);

// Pixel (x, y) of the second image has the given cell: it is that cell's
// earliest meeting when no pixel of a smaller column had it.
inline void meet_cell(std::uint32_t x, std::uint32_t y, std::size_t cell, std::uint32_t* earliest_x,
                      std::uint32_t* earliest_y) {
    if (x < earliest_x[cell]) [[unlikely]] {
        earliest_x[cell] = x;
        earliest_y[cell] = y;
    }
}
