// Copying a large buffer that will not be read again soon.
#pragma once

#include <cstddef>

// Copies count bytes from from to to, as std::memcpy does; the two must not
// overlap. Where the processor has non-temporal stores, the bulk of the
// copy uses them: they write whole cache lines straight to memory, so the
// destination is neither read in first nor left crowding the caches. A
// clone of an image is tens of megabytes, far more than any cache holds.
// A build of the plain implementations alone (fast_path.h) copies with
// std::memcpy.
void copy_streaming(void* to, const void* from, std::size_t count);

// Makes the non-temporal stores made so far visible to every later reader,
// as ordinary stores are; copy_streaming does so itself. Called after
// streaming stores only, which only processors with the fence make.
void finish_streaming_stores();
