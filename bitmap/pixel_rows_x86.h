// Row loops for x86 processors, chosen at run time by what the processor
// offers.
#pragma once

#include "pixel_rows.h"
#include "platform/processor_features.h"

#if COMMON_COLOURS_X86

// Decoding 24-bit rows 8 pixels at a time with 32-byte shuffles; the other
// loops are the plain ones compiled for AVX2, which the compiler
// vectorizes as well as hand-written ones would.
RowLoops avx2_row_loops();

// The decoding steps with non-temporal stores of 32 bytes on 32-byte
// boundaries.
StreamingRowLoops avx2_streaming_row_loops();

#endif
