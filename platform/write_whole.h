// Writing a buffer whole through a descriptor, as every output is written.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes size bytes to descriptor, going on after short writes and
// interruptions. Returns 0, or the error number of the write that failed
// (ENOSPC for one that wrote nothing).
int write_whole(int descriptor, const std::uint8_t* bytes, std::size_t size);
