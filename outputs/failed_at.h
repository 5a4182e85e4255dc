// The failure of one step of writing an output, for the parts whose own
// failure is a plain error number.
#pragma once

#include "outputs/replace_file.h"

// The failure of step for error, or none where error is 0.
inline OutputFailure failed_at(OutputStep step, int error) { return {error == 0 ? OutputStep::none : step, error, {}}; }
