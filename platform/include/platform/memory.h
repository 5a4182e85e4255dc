// The allocation of the large buffers of a Bitmap.
#pragma once

#include <cstddef>
#include <cstdint>

// Returns count bytes of uninitialised memory, aligned to 64 bytes; never
// returns null. Throws std::bad_alloc when the memory cannot be had.
std::uint8_t* allocate_bytes(std::size_t count);

// Releases what allocate_bytes returned; null is allowed. Large buffers are
// kept for the next allocate_bytes, not returned to the system: a run loads
// an image in every phase, and reusing pages that are already faulted in
// costs far less than faulting in fresh ones.
void release_bytes(std::uint8_t* bytes);

// Whether bytes came straight from the system for this allocation rather
// than from an earlier buffer, asked before they are first filled: their
// pages are then zeroed as they are first touched, which leaves each one in
// the cache for the stores that follow. Ordinary stores find their lines
// there; streaming stores, which pay off on a reused buffer, would push the
// zeroes out and write every line a second time.
bool bytes_are_fresh(const std::uint8_t* bytes);
