// The failure of a step of replacing an output, for the units that make up
// replace_file.
#pragma once

#include "platform/replace_file.h"

constexpr Failure<OutputFailure> cannot_write(int error_number) {
    return failure_of(OutputFailure::cannot_write, error_number);
}

// The step that has just failed, with errno's reason.
inline Failure<OutputFailure> cannot_write_now() { return cannot_write(current_error_number()); }

constexpr Failure<OutputFailure> write_succeeded() { return succeeded<OutputFailure>(); }
