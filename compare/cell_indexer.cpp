/*
 * Lists the cell indexers this processor can run and settles once on the fastest, with a
 * pixel-by-pixel form that is present in every build.
 */
#include "cell_indexer.h"

#include "cell_indexer_neon.h"
#include "cell_indexer_plain.h"
#include "cell_indexer_x86.h"
#include "colour_cube.h"
#include "fast_path.h"

// White, 255 in each colour, has levels (255 + 1) >> 3 = 32 and so cell (32 * 33 + 32) * 33 + 32 =
// 35936.
void index_cells_plain(const std::uint8_t* slots, std::size_t count, std::uint32_t* indices) {
    for (std::size_t i = 0; i < count; ++i, slots += 4) indices[i] = static_cast<std::uint32_t>(cell_index_of_slots(slots));
}

const std::vector<NamedCellIndexer>& available_cell_indexers() {
    static const std::vector<NamedCellIndexer> indexers = runnable_variants<NamedCellIndexer>({
        {{"plain", index_cells_plain}, true},
#if COMMON_COLOURS_X86
        {{"avx2", index_cells_avx2}, processor_has_avx2()},
#endif
#if COMMON_COLOURS_AARCH64
        {{"neon", index_cells_neon}, true},
#endif
    });
    return indexers;
}

CellIndexer cell_indexer() {
    // Keeps only the function pointer, without the name.
    static const CellIndexer fastest = fastest_variant(available_cell_indexers()).index;
    return fastest;
}
