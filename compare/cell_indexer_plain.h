// The plain cell indexer. It defines what every indexer does, runs where no
// faster one does, and finishes the pixels a faster indexer's last whole
// step leaves over.
#pragma once

#include <cstddef>
#include <cstdint>

void index_cells_plain(const std::uint8_t* slots, std::size_t count, std::uint32_t* indices);
