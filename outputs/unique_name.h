// Names for temporary files beside an output.
#pragma once

#include <cstdint>

#include "unpredictable_seed.h"

// How many names are tried before giving up, as mkstemp gives up.
constexpr int NAME_ATTEMPTS = 100;

// prefix with eight letters or digits after it; a new name at each call, so
// that each try until one does not exist yet takes another. The names
// follow from one unpredictable seed, taken at the first call, by the steps
// of splitmix64, whose outputs show nothing of each other: one name tells
// nothing of the next.
template <typename Text>
Text unique_name(Text prefix) {
    static std::uint64_t state = unpredictable_seed();
    std::uint64_t draw = splitmix64(state++);
    constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // 62 to the eighth is below 2 to the 48: the draw holds eight letters.
    for (int i = 0; i < 8; ++i, draw /= 62) prefix += static_cast<typename Text::value_type>(LETTERS[draw % 62]);
    return prefix;
}
