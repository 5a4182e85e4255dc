// Finding the cells of many pixels a batch at a time, for the
// implementations of the survey and paint loops that find the cells in one
// loop and use them in another (NEON).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Writes to indices[i] the cube cell of pixel i of the count pixels whose
// four slots each start at slots: the index of its red, green and blue
// levels, as cell_index gives it.
using CellIndexer = void (*)(const std::uint8_t* slots, std::size_t count, std::uint32_t* indices);

// How many pixels the batched implementations index at a time: enough to
// make the call cheap, few enough that the indices stay in the nearest
// cache.
inline constexpr std::size_t CELL_INDEX_BATCH = 1024;

// Calls visit(i, cell) for each of the count pixels of slots, in order,
// their cells found a batch at a time by index: one call per batch, not per
// pixel, and the visitor inlined.
template <CellIndexer index, typename CellVisitor>
inline void for_each_cell_in_batches(const std::uint8_t* slots, std::size_t count, CellVisitor visit) {
    std::uint32_t cells[CELL_INDEX_BATCH];
    for (std::size_t first = 0; first < count; first += CELL_INDEX_BATCH) {
        const std::size_t batch = std::min(CELL_INDEX_BATCH, count - first);
        index(slots + first * 4, batch, cells);
        for (std::size_t i = 0; i < batch; ++i) visit(first + i, cells[i]);
    }
}
