// One fuzz input that holds two files: a 4-byte little-endian length, the
// first file, then the second file, which is all that is left. The length is
// taken modulo what follows it, so every mutation of it still splits the
// input somewhere and no input is wasted.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr std::size_t FUZZ_PAIR_PREFIX = 4;

struct FuzzPair {
    std::span<const std::uint8_t> first;
    std::span<const std::uint8_t> second;
};

inline FuzzPair fuzz_pair_split(const std::uint8_t* data, std::size_t size) {
    if (size < FUZZ_PAIR_PREFIX) return {};
    const std::uint32_t length = std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 | std::uint32_t{data[2]} << 16 |
                                 std::uint32_t{data[3]} << 24;
    const std::size_t rest = size - FUZZ_PAIR_PREFIX;
    const std::size_t first_size = length % (rest + 1);
    const std::uint8_t* first = data + FUZZ_PAIR_PREFIX;
    return {{first, first_size}, {first + first_size, rest - first_size}};
}

inline std::vector<std::uint8_t> fuzz_pair_join(const std::vector<std::uint8_t>& first,
                                                const std::vector<std::uint8_t>& second) {
    std::vector<std::uint8_t> joined(FUZZ_PAIR_PREFIX + first.size() + second.size());
    const auto length = static_cast<std::uint32_t>(first.size());
    for (std::size_t i = 0; i < FUZZ_PAIR_PREFIX; ++i) joined[i] = static_cast<std::uint8_t>(length >> (8 * i));
    std::copy(first.begin(), first.end(), joined.begin() + FUZZ_PAIR_PREFIX);
    std::copy(second.begin(), second.end(), joined.end() - static_cast<std::ptrdiff_t>(second.size()));
    return joined;
}
