// A number that no other process can guess, to start the names of
// temporary files from.
#pragma once

#include <cstdint>

// From the system's random source where it has a cheap call for it (one
// system call, no file, no processor test); where that fails or is
// missing, from the addresses the system chose for this process and the
// clocks.
std::uint64_t unpredictable_seed();
