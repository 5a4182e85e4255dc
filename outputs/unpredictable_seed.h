// A number that no other process can guess, to start the names of
// temporary files from.
#pragma once

#include <cstdint>

// From the system's random source where it has a cheap call for it (one
// system call, no file, no processor test); where that fails or is
// missing, from the addresses the system chose for this process and the
// clocks.
std::uint64_t unpredictable_seed();

// One step of splitmix64: every bit of value moves every bit of the result,
// and the results of neighbouring values show nothing of each other.
constexpr std::uint64_t splitmix64(std::uint64_t value) {
    value += 0x9E3779B97F4A7C15u;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9u;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBu;
    return value ^ (value >> 31);
}
