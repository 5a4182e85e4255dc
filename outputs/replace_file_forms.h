// The two ways an output is written, each system's own (unix/ and win/
// replace_file_forms.cpp); replace_file chooses between them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "outputs/replace_file.h"
#include "output_place.h"

// A new file that takes the place of a missing or regular one whole.
OutputFailure write_new_file(const OutputPlace& place, const std::uint8_t* bytes, std::size_t size);

// The file the place names, written as it is: a device, FIFO or socket.
OutputFailure write_in_place(const OutputPlace& place, const std::uint8_t* bytes, std::size_t size);

// The failure of step for error, or none where error is 0.
inline OutputFailure failed_at(OutputStep step, int error) {
    return {error == 0 ? OutputStep::none : step, error, {}};
}
