// Large buffers straight from the operating system, in huge pages where it
// offers them.
#pragma once

#include <cstddef>

// Returns size bytes of fresh memory, or null. Where the system has
// transparent huge pages, the buffer asks for them: touching a 2 MiB page
// once costs far less than faulting in 512 small ones.
void* map_pages(std::size_t size);

// Returns memory from map_pages with the same size.
void unmap_pages(void* memory, std::size_t size);
