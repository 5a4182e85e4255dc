#include "cell_indexer.h"

#include "cell_indexer_x86.h"
#include "colour_cube.h"

namespace {

void index_cells_plain(const std::uint8_t* slots, std::size_t count, std::uint32_t* indices) {
    for (std::size_t i = 0; i < count; ++i, slots += 4) indices[i] = static_cast<std::uint32_t>(cell_index_of_slots(slots));
}

std::vector<NamedCellIndexer> find_cell_indexers() {
    std::vector<NamedCellIndexer> indexers = {{"plain", index_cells_plain}};
#if COMMON_COLOURS_X86
    if (processor_has_avx2()) indexers.push_back({"avx2", index_cells_avx2});
#endif
    return indexers;
}

}  // namespace

const std::vector<NamedCellIndexer>& available_cell_indexers() {
    static const std::vector<NamedCellIndexer> indexers = find_cell_indexers();
    return indexers;
}

CellIndexer cell_indexer() {
    static const CellIndexer fastest = available_cell_indexers().back().index;
    return fastest;
}
