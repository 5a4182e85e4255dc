// Row codecs for x86 processors, chosen at run time by what the processor
// offers.
#pragma once

#include "pixel_rows.h"
#include "processor_features.h"

#if COMMON_COLOURS_X86

// 8 pixels at a time with 32-byte shuffles.
RowCodec avx2_row_codec();

// The same steps with non-temporal stores, 32 or 16 bytes at a time on the
// boundaries of their size.
RowCodec avx2_streaming_row_codec();

#endif
