// Large buffers straight from the operating system, in huge pages where it
// offers them.
#pragma once

#include <cstddef>

// Returns size bytes of fresh memory, or null. Where the system has
// transparent huge pages, the buffer asks for them: touching a 2 MiB page
// once costs far less than faulting in 512 small ones.
void* map_pages(std::size_t size);

// The bytes that map_pages(size) makes usable: size rounded up to whole
// pages.
std::size_t mapped_size(std::size_t size);

// Returns memory from map_pages with the same size.
void unmap_pages(void* memory, std::size_t size);

// Grows memory from map_pages, of old_size bytes, to new_size bytes with its
// pages and their contents, and returns where it now starts; the system
// moves its page tables, not the bytes. Returns null, with memory as it
// was, where the system cannot grow a mapping.
void* grow_pages(void* memory, std::size_t old_size, std::size_t new_size);
