// The two ways an output is written, each system's own (replace_file_posix.cpp,
// replace_file_windows.cpp); replace_file chooses between them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "output_place.h"

// A new file that takes the place of a missing or regular one whole.
int write_new_file(const OutputPlace& place, const std::uint8_t* bytes, std::size_t size);

// The file the place names, written as it is: a device, FIFO or socket.
int write_in_place(const OutputPlace& place, const std::uint8_t* bytes, std::size_t size);
