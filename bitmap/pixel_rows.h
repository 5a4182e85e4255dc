// Converting whole stored rows of pixels to pixel slots and back: the fast
// form of the byte walk in pixel_codec.h, which defines what they do.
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

struct RowCodec {
    const char* name;
    // A streaming codec writes its output with non-temporal stores, which
    // go to memory in whole cache lines without reading them in first and
    // without crowding the caches: the form for buffers far larger than the
    // caches, which the next pass will read from memory in any case. Its
    // stores become visible to other readers only after
    // finish_streaming_stores() (streaming_copy.h).
    bool streams;
    RowConverter decode_24;
    RowConverter decode_32;
    RowConverter encode_24;
    RowConverter encode_32;
};

// Every codec this processor can run, the plain one first; the last is the
// fastest.
const std::vector<RowCodec>& available_row_codecs();

// The same for output that is not to stay in the caches: the plain codec
// first, then the streaming codecs this processor runs, or its fastest
// ordinary codec where it has none.
const std::vector<RowCodec>& available_streaming_row_codecs();

// The fastest codec this processor runs, chosen once.
const RowCodec& row_codec();

// The fastest of available_streaming_row_codecs(), chosen once.
const RowCodec& streaming_row_codec();
