// The plain row loops, written once. They define what every implementation
// does and make the plain one; the AVX2 one compiles the same loops for
// AVX2, and finishes with them the pixels its hand-written steps leave
// over. They are always inlined, so that each caller's target decides how
// the compiler vectorizes them.
#pragma once

#include <cstddef>
#include <cstdint>

[[gnu::always_inline]] inline void decode_24_loop(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, from += 3, to += 4) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
        to[3] = 0xFF;
    }
}

// Swapping the first and third byte of each pixel goes both ways: it
// decodes 32-bit rows and encodes them.
[[gnu::always_inline]] inline void swap_32_loop(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, from += 4, to += 4) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
        to[3] = from[3];
    }
}

[[gnu::always_inline]] inline void encode_24_loop(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, from += 4, to += 3) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
    }
}
