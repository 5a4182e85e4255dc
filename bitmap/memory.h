// The allocation of the large buffers of a Bitmap.
#pragma once

#include <cstddef>
#include <cstdint>

// Returns count bytes of uninitialised memory; never returns null. When the
// memory cannot be had, the run ends with "Out of memory" and status 1.
std::uint8_t* allocate_bytes(std::size_t count);

// Releases what allocate_bytes returned; null is allowed.
void release_bytes(std::uint8_t* bytes);
