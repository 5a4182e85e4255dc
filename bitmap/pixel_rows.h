// Converting whole stored rows of pixels to pixel slots and back, for
// bitmap_unpack and bitmap_pack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Each converts count pixels. Decoding reads count * 3 or count * 4 stored
// bytes (blue, green, red, and a fourth byte in 32-bit rows) and writes
// count * 4 slots (red, green, blue, alpha; 255 for 24-bit rows). Encoding
// does the reverse and writes only the pixel bytes of the row: neither
// reads nor writes a byte past the count pixels it is given.
using RowConverter = void (*)(const std::uint8_t* from, std::uint8_t* to, std::size_t count);

struct RowLoops {
    const char* name;
    RowConverter decode_24;
    RowConverter decode_32;
    RowConverter encode_24;
    RowConverter encode_32;
};

// Every implementation of the row loops this processor can run, the plain
// one first; the last is the fastest.
const std::vector<RowLoops>& row_loop_implementations();

// The fastest row loops this processor runs, chosen once.
const RowLoops& row_loops();

// Decoding into a pixel buffer far larger than the caches, which the next
// pass reads from memory in any case. The streaming row loops write with
// non-temporal stores, which go to memory in whole cache lines without
// reading them in first and without crowding the caches; its stores become
// visible to other readers only after finish_streaming_stores()
// (streaming_copy.h).
struct StreamingRowLoops {
    const char* name;
    bool streams;
    RowConverter decode_24;
    RowConverter decode_32;
};

// The plain decoding loops first, then the streaming ones this processor
// runs.
const std::vector<StreamingRowLoops>& streaming_row_loop_implementations();

// The last of streaming_row_loop_implementations(), chosen once.
const StreamingRowLoops& streaming_row_loops();
