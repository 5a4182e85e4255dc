// Writing a buffer whole through a descriptor, as every output is written.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

// What a write that wrote nothing, and gave no reason, stands for: a file
// that takes no more bytes, "No space left on device".
constexpr int WROTE_NOTHING = ENOSPC;

// Writes size bytes to descriptor, going on after short writes and
// interruptions. Returns 0, or the error number of the write that failed
// (WROTE_NOTHING for one that wrote nothing).
int write_whole(int descriptor, const std::uint8_t* bytes, std::size_t size);
